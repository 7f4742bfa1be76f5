/*
 * Runs the menus, prompts and confirmations for changing the circle, then calls the circle store
 * and shows failures as toasts. openUsAdd and the move choice in rowMenu both end in moveToUs,
 * which calls pickGroup once the circle has groups. Each action is a coroutine that waits for the
 * user or the store, and the context widget may be destroyed meanwhile. A QPointer is therefore
 * tested before the widget is used again after a wait.
 */
#include "ui/us/us_actions.h"

#include "im/circle/circle.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/kit/menu.h"
#include "ui/pickers/pickers.h"
#include "ui/us/us_state.h"
#include "ui/widgets/common.h"

#include <QPointer>
#include <QWidget>

namespace fenk::ui::us {

using i18n::t;

namespace {

constexpr int kGroupNameMax = 20;

// Centred across but only a third of the way down: a 300 by 600 widget gives (150, 200).
std::optional<QPoint> centreOf(const QWidget* w) {
    return QPoint(w->width() / 2, w->height() / 3);
}

}  // namespace

QCoro::Task<std::optional<std::pair<QString, QString>>> pickGroup(QWidget* context, UsSpace& space,
                                                                   std::optional<QString> leaveOut) {
    QPointer<QWidget> alive(context);
    std::vector<MenuItem> items;
    items.push_back({QString(), t("us.pickGroup"), {}, false, false});
    for (const circle::CircleGroup& g : space.circle().groups.get())
        if (g.id != leaveOut) items.push_back({QStringLiteral("g:") + g.id, QStringLiteral("♥  ") + g.label()});
    items.push_back({QStringLiteral("new"), QStringLiteral("＋  ") + t("us.newGroup")});
    auto choosing = showMenu(context, *centreOf(context), std::move(items));
    const std::optional<QString> choice = co_await std::move(choosing);
    if (!choice || !alive) co_return std::nullopt;
    if (choice->startsWith(QLatin1String("g:"))) co_return std::pair{choice->mid(2), QString()};
    auto naming = common::prompt(context, t("us.newGroup"), kGroupNameMax, {t("us.groupName"), {}});
    const std::optional<QString> name = co_await std::move(naming);
    if (!name || name->trimmed().isEmpty()) co_return std::nullopt;
    // Only a new group comes back with a name; an existing one is returned above with an empty
    // string. The id is made here, before the store is told of the group.
    co_return std::pair{circle::newGroupID(), name->trimmed()};
}

QCoro::Task<> moveToUs(QWidget* context, UsSpace& space, QString conversationID, bool moving) {
    QPointer<QWidget> alive(context);
    try {
        circle::CircleStore& store = space.circle();
        // Without groups there is nothing to choose, so moveIn gets the conversation id alone and
        // no menu is shown.
        if (store.groups.get().isEmpty()) {
            auto in = store.moveIn(conversationID);
            co_await std::move(in);
        } else {
            auto picking = pickGroup(context, space, moving ? store.groupOf(conversationID) : std::nullopt);
            const auto picked = co_await std::move(picking);
            // Cancelling the menu or the name prompt ends the move without a toast.
            if (!picked) co_return;
            auto in = store.moveIn(conversationID, picked->first, picked->second);
            co_await std::move(in);
        }
        // The widget's life decides only whether the toast is shown; by now the move has been
        // made.
        if (alive) common::toast(context, t("us.movedIn"));
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
}

QCoro::Task<> openUsAdd(QWidget* context, UsSpace& space) {
    const circle::UsMembers members = usMembers(space);
    // The lambda holds its own copy of the members, so the picker filters by the membership as it
    // stood when the action began, however long it stays open.
    auto outside = [members](const imsdk::ImConversation& c) { return !members.has(c); };
    bool any = false;
    for (const imsdk::ImConversation& c : space.im().conversations.get())
        if ((!c.userID().empty() || !c.groupID().empty()) && outside(c)) any = true;
    if (!any) {
        common::toast(context, t("us.allIn"));
        co_return;
    }
    QPointer<QWidget> alive(context);
    pickers::ConversationPick options;
    options.title = t("us.add");
    options.only = outside;
    auto picking = pickers::pickConversation(context, space.im(), std::move(options));
    const std::optional<imsdk::ImConversation> picked = co_await std::move(picking);
    if (!picked || !alive) co_return;
    auto moving = moveToUs(context, space, QString::fromStdString(picked->conversationID()));
    co_await std::move(moving);
}

QCoro::Task<> rowMenu(QWidget* context, UsSpace& space, QString conversationID, std::optional<QPoint> at) {
    if (!space.circle().contains(conversationID)) co_return;
    QPointer<QWidget> alive(context);
    auto choosing = showMenu(context, at.value_or(*centreOf(context)),
                             {{QStringLiteral("out"), t("us.moveOut")}, {QStringLiteral("move"), t("us.moveToGroup")}});
    const std::optional<QString> choice = co_await std::move(choosing);
    if (!choice || !alive) co_return;
    if (*choice == QLatin1String("move")) {
        // Passing true leaves the chat's present group out of the menu. moveToUs catches and shows
        // its own failures, so this call stands outside the try block below.
        auto moving = moveToUs(context, space, conversationID, true);
        co_await std::move(moving);
        co_return;
    }
    try {
        auto out = space.circle().moveOut(conversationID);
        co_await std::move(out);
        if (alive) common::toast(context, t("us.movedOut"));
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
}

// The group is taken by value, so its id and name stay valid while a dialog is open. "rename" and
// "delete" without a group do nothing, as does an unknown action. Success shows no toast here.
QCoro::Task<> groupAct(QWidget* context, UsSpace& space, QString action, std::optional<circle::CircleGroup> group) {
    QPointer<QWidget> alive(context);
    try {
        circle::CircleStore& store = space.circle();
        if (action == QLatin1String("new")) {
            auto naming = common::prompt(context, t("us.newGroup"), kGroupNameMax, {t("us.groupName"), {}});
            const std::optional<QString> name = co_await std::move(naming);
            if (!name || name->trimmed().isEmpty() || !alive) co_return;
            auto adding = store.addGroup(name->trimmed());
            co_await std::move(adding);
        } else if (action == QLatin1String("rename") && group) {
            auto naming = common::prompt(context, t("us.renameGroup"), kGroupNameMax, {t("us.groupName"), group->name});
            const std::optional<QString> name = co_await std::move(naming);
            if (!name || name->trimmed().isEmpty() || !alive) co_return;
            auto renaming = store.rename(group->id, name->trimmed());
            co_await std::move(renaming);
        } else if (action == QLatin1String("delete") && group) {
            auto asking = common::confirm(context, t("us.deleteGroup"),
                                          {t("us.deleteGroupConfirm", {{"name", group->label()}}), t("common.delete"), true});
            const bool sure = co_await std::move(asking);
            if (!sure || !alive) co_return;
            auto deleting = store.deleteGroup(group->id);
            co_await std::move(deleting);
        }
    } catch (const std::exception& e) {
        if (alive) common::toast(context, common::errText(e));
    }
}

}  // namespace fenk::ui::us

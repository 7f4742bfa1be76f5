/*
 * Supplies a chat picker and a friend picker on top of the shared search sheet. Each fills a
 * PickerSetup with its texts, a load callback that filters by the query and a tile callback that
 * maps an item to id, name and picture, then awaits showPicker(). Chats are read from the live
 * conversation list on each load, while friends are filtered from a copy kept after a successful
 * fetch. The load callbacks hold a plain pointer to the caller's Im, which must outlive the sheet.
 */
#include "ui/pickers/pickers.h"

#include "api/reply_reader.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/contacts/contacts_rules.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/switch.h"
#include "ui/pickers/picker_sheet.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace fenk::ui::pickers {

namespace {

// Size of the one friend page that a fetch asks for; no second page is requested.
constexpr int kPickerFriendCount = 1000;

QString pickerQs(const std::string& s) {
    return QString::fromStdString(s);
}

// The author switch of the forward picker, bound to the caller's value.
QWidget* authorSwitchRow(Observable<bool>* value) {
    auto* row = new QWidget;
    row->setObjectName("forward-show-author");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(i18n::t("forward.showAuthor"), row);
    title->setFont(uiFont(15));
    auto* hint = new QLabel(i18n::t("forward.showAuthorHint"), row);
    hint->setFont(uiFont(12.5));
    hint->setWordWrap(true);
    hint->setStyleSheet(QString("color: %1;").arg(TgX::tg(nullptr).textMuted.name()));
    texts->addWidget(title);
    texts->addWidget(hint);
    line->addLayout(texts, 1);
    auto* toggle = new Switch(row);
    toggle->setObjectName("forward-show-author-switch");
    toggle->setChecked(value->get());
    line->addWidget(toggle);
    // The lambda keeps the raw pointer, so the caller's value must outlive this row.
    QObject::connect(toggle, &QAbstractButton::toggled, row, [value](bool on) { value->set(on); });
    // The other direction of the binding. A change that began at the switch finds it already in
    // that state and stops at the comparison.
    value->listen(row, [toggle](const bool& on) {
        if (toggle->isChecked() != on) toggle->setChecked(on);
    }).release();
    return row;
}

}  // namespace

// Returned by reference so that assigning to it installs the filter. The static is built on the
// first call, so start-up order does not matter.
ChatFilter& usPrivateChatHook() {
    static ChatFilter hook;
    return hook;
}

std::vector<imsdk::ImConversation> pickableChats(const std::vector<imsdk::ImConversation>& chats,
                                                 const QString& query, const ChatFilter& only) {
    // Trimmed here as well, for callers that pass raw text. " Ann " becomes "ann" and matches
    // "Joanna"; a query of spaces becomes empty and matches every name.
    const QString q = query.trimmed().toLower();
    std::vector<imsdk::ImConversation> out;
    for (const auto& c : chats) {
        if (c.userID().empty() && c.groupID().empty()) continue;
        // An empty std::function throws when called, so the hook and the filter are tested first.
        if (usPrivateChatHook() && usPrivateChatHook()(c)) continue;
        if (only && !only(c)) continue;
        if (!q.isEmpty() && !pickerQs(c.showName()).toLower().contains(q)) continue;
        out.push_back(c);
    }
    return out;
}

namespace {

// Each load reads the conversation list as it is now.
QCoro::Task<std::vector<Json>> pickerChatsNow(Im* source, ChatFilter only, QString query) {
    std::vector<Json> out;
    for (const auto& c : pickableChats(source->conversations.get(), query, only)) out.push_back(c.json());
    co_return out;
}

}  // namespace

QCoro::Task<std::optional<imsdk::ImConversation>> pickConversation(const QWidget* context, Im& im,
                                                                   ConversationPick options) {
    PickerSetup setup;
    setup.title = options.title.isEmpty() ? i18n::t("components.conversationPicker.sendTo") : options.title;
    setup.header = options.showAuthor ? authorSwitchRow(options.showAuthor) : nullptr;
    setup.hint = i18n::t("components.conversationPicker.search");
    setup.emptyText = i18n::t("components.conversationPicker.none");
    Im* source = &im;
    ChatFilter only = options.only;
    // The arguments are copied into the coroutine's own frame, so a running load does not depend
    // on the captures of this lambda.
    setup.load = [source, only](QString query) { return pickerChatsNow(source, only, std::move(query)); };
    setup.tile = [](const Json& item) {
        const imsdk::ImConversation c(item);
        // The user id wins over the group id, and the conversation id is the last resort.
        const QString id = pickerQs(!c.userID().empty() ? c.userID()
                                                        : !c.groupID().empty() ? c.groupID() : c.conversationID());
        return PickerTile{id, pickerQs(c.showName()), pickerQs(c.faceURL())};
    };
    auto picking = showPicker(context, std::move(setup));
    const std::optional<Json> picked = co_await std::move(picking);
    if (!picked) co_return std::nullopt;
    // The sheet carries plain Json made by c.json(), so the pick is turned back into a
    // conversation here.
    co_return imsdk::ImConversation(*picked);
}

namespace {

// The friend list of one sheet: fetched on the first load, kept after a success.
struct PickerFriends {
    std::optional<std::vector<Json>> list;
};

QCoro::Task<std::vector<Json>> loadPickerFriends(Im* im, std::shared_ptr<PickerFriends> friends,
                                                 QSet<QString> except, QString query) {
    // A fetch that throws leaves the list unset, so the next change of the query tries again.
    if (!friends->list) {
        auto fetching = im->client().friendshipManager().getFriendListPage(0, kPickerFriendCount, true);
        const Json page = co_await std::move(fetching);
        std::vector<Json> all;
        if (page.is_array())
            for (const auto& f : page)
                if (f.is_object()) all.push_back(f);
        // Assigned only after the whole reply is read, so another load sees either no list or a
        // full one.
        friends->list = std::move(all);
    }
    // PickerSheet has already trimmed the query.
    const QString q = query.toLower();
    std::vector<Json> out;
    for (const Json& f : *friends->list) {
        const QString id = contacts_tab::friendUserID(f);
        if (except.contains(id)) continue;
        if (!q.isEmpty() && !contacts_tab::friendName(f).toLower().contains(q)) continue;
        out.push_back(f);
    }
    co_return out;
}

}  // namespace

QCoro::Task<std::optional<Json>> pickFriend(const QWidget* context, Im& im, QSet<QString> except, QString title) {
    // The wait below can outlast the calling widget; the QPointer turns null then, and no sheet is
    // opened.
    QPointer<const QWidget> caller(context);
    auto waiting = im.untilReady();
    co_await std::move(waiting);
    if (!caller || !isOpen(caller.data())) co_return std::nullopt;
    PickerSetup setup;
    setup.title = title.isEmpty() ? i18n::t("components.contactPicker.title") : title;
    setup.hint = i18n::t("components.contactPicker.searchPh");
    setup.emptyText = i18n::t("components.contactPicker.empty");
    // Made anew for each call and shared by the loads of one sheet, so reopening the picker
    // fetches the friends again.
    auto friends = std::make_shared<PickerFriends>();
    Im* source = &im;
    setup.load = [source, friends, except](QString query) {
        return loadPickerFriends(source, friends, except, std::move(query));
    };
    setup.tile = [](const Json& f) {
        return PickerTile{contacts_tab::friendUserID(f), contacts_tab::friendName(f),
                          api::str(f, "faceURL")};
    };
    auto picking = showPicker(caller.data(), std::move(setup));
    co_return co_await std::move(picking);
}

}  // namespace fenk::ui::pickers

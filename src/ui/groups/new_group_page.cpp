/*
 * Builds the form for a new group and carries the creation through to the opened chat. The button
 * and Return in the name field both go through create() into the run() coroutine, which waits for
 * the session, sends the request and takes a second route when friends have to consent first. The
 * picked ids live in selected_, which setSelected() changes together with the hint text. creating_
 * guards against a second request, but it is set only after the wait for the session, so it is
 * tested both before and after that wait. pickMembers() and run() hold an Alive on the page and
 * test it before touching members after an await.
 */
#include "ui/groups/new_group_page.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "services/i18n.h"
#include "ui/auth/primary_button.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/groups/pick_friends.h"
#include "ui/kit/lifetime.h"
#include "ui/nav/nav.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace fenk::ui::groups {

using i18n::t;

namespace {

// Group type 2: a work group, the only kind this app creates.
QCoro::Task<QString> createGroupNamed(Im& im, QString name, QStringList members) {
    std::vector<std::string> ids;
    for (const QString& id : members) ids.push_back(id.toStdString());
    // The groupID goes out empty and the real one is read from the returned group, so callers must
    // use the return value. An exception from the call passes through to run(), which decides what
    // to do with it.
    const Json info = {{"groupID", ""}, {"groupName", name.toStdString()}, {"groupType", 2}};
    auto creating = im.client().groupManager().createGroup(info, ids, {});
    const imsdk::ImGroup group = co_await std::move(creating);
    co_return QString::fromStdString(group.groupID());
}

QLabel* newGroupIcon(Glyph glyph, const QColor& colour, int size) {
    auto* l = new QLabel;
    l->setPixmap(glyphIcon(glyph, colour, size).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

}  // namespace

NewGroupPage::NewGroupPage(QWidget* parent) : Page(t("app.groups.newGroupPage.title"), "grouped", parent) {
    setObjectName("newGroupPage");
    const Tg& tg = TgX::tg(this);
    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(20, 16, 20, 16);
    col->setSpacing(8);
    auto* label = new QLabel(t("newGroup.nameTitle"));
    label->setProperty("role", "soft");
    col->addWidget(label);
    name_ = new QLineEdit;
    name_->setObjectName("groupName");
    // The limit applies to the text as typed, so leading and trailing spaces use up part of the 32
    // even though run() trims them.
    name_->setMaxLength(kMaxNameLength);
    col->addWidget(name_);
    col->addSpacing(8);

    membersRow_ = new contacts::TapArea([this] { launch(this, pickMembers()); });
    membersRow_->setObjectName("pickMembers");
    membersRow_->setMinimumHeight(60);
    auto* row = new QHBoxLayout(membersRow_);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(12);
    row->addWidget(newGroupIcon(Glyph::personAdd, tg.accent, 24));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(t("app.groups.newGroupPage.pickMembers"));
    title->setFont(uiFont(15.5, 500));
    membersHint_ = new QLabel;
    membersHint_->setObjectName("membersHint");
    membersHint_->setProperty("role", "muted");
    texts->addWidget(title);
    texts->addWidget(membersHint_);
    row->addLayout(texts, 1);
    row->addWidget(newGroupIcon(Glyph::chevron, tg.textMuted, 16));
    col->addWidget(membersRow_);
    col->addSpacing(12);

    button_ = new auth::PrimaryButton(t("newGroup.create"));
    button_->setObjectName("createGroup");
    button_->setFixedHeight(48);
    connect(button_, &QPushButton::clicked, this, [this] { create(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { create(); });
    col->addWidget(button_);
    col->addStretch(1);
    bodyLayout()->addWidget(column, 1);
    // Writes the first hint text, so it has to come after membersHint_ is created.
    setSelected({});
    // Focus waits for the next turn of the event loop, after the constructor has returned. With
    // name_ as the context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, name_, [field = name_] { field->setFocus(); });
}

void NewGroupPage::setSelected(QStringList ids) {
    selected_ = std::move(ids);
    membersHint_->setText(selected_.isEmpty()
                              ? t("app.groups.newGroupPage.inviteLater")
                              : t("app.groups.newGroupPage.selected", {{"n", int(selected_.size())}}));
}

// The picker opens with nothing ticked, and a confirmed answer replaces the selection instead of
// adding to it: with a and b selected, confirming c alone leaves just c.
QCoro::Task<> NewGroupPage::pickMembers() {
    Alive alive(this);
    auto picking = pickFriends(this, {.title = t("app.groups.newGroupPage.pickMembers"),
                                      .actionLabel = t("common.done")});
    const std::optional<QStringList> picked = co_await std::move(picking);
    // Leaving the picker without confirming keeps the selection.
    if (!alive || !picked) co_return;
    setSelected(*picked);
}

void NewGroupPage::create() {
    if (creating_) return;
    launch(this, run());
}

// Keeps the flag and the button's busy look in step. Once run() has switched it on, a path that
// leaves the page open must switch it off again, or create() would ignore later clicks.
void NewGroupPage::setCreating(bool on) {
    creating_ = on;
    button_->setBusy(on);
}

QCoro::Task<> NewGroupPage::run() {
    Alive alive(this);
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        common::toast(this, t("newGroup.nameRequired"));
        co_return;
    }
    Im& im = chats::im();
    auto ready = im.untilReady();
    co_await std::move(ready);
    // Two quick clicks can both pass create() while untilReady() is pending, because creating_ is
    // still false. The first to resume sets it and the second stops here.
    if (!alive || creating_) co_return;
    setCreating(true);
    // A copy, so that the request and the later invitation use the same ids even if the selection
    // changes during the awaits.
    const QStringList members = selected_;
    QString groupID, message;
    std::exception_ptr failure;
    bool consent = false;
    try {
        auto creating = createGroupNamed(im, name, members);
        groupID = co_await std::move(creating);
    } catch (const std::exception& e) {
        failure = std::current_exception();
        // Consent is worked out here because it needs the typed exception; the untyped handler
        // below leaves it false, so such a failure goes straight to the toast.
        consent = api::needsInviteConsent(e);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && consent && !members.isEmpty()) {
        // Some friends want to be asked: make the group alone, then invite them.
        failure = nullptr;
        // A failure of this second attempt takes the place of the first one and is the error the
        // user sees.
        try {
            auto creating = createGroupNamed(im, name, {});
            groupID = co_await std::move(creating);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // The group exists from here on, so a failed invitation becomes a message and not a
            // failure: the chat still opens.
            try {
                auto inviting = im.biz().inviteToGroup(groupID, members);
                const api::InviteResult result = co_await std::move(inviting);
                message = result.message();
            } catch (...) {
                message = t("newGroup.createdButInviteFailed", {{"err", common::errText(std::current_exception())}});
            }
        }
    }
    if (!alive) co_return;
    setCreating(false);
    if (failure) {
        common::toast(this, t("newGroup.createFailed", {{"err", common::errText(failure)}}));
        co_return;
    }
    if (!message.isEmpty()) common::toast(this, message);
    auto opening = nav::openChat(this, {}, groupID);
    co_await std::move(opening);
}

}  // namespace fenk::ui::groups

#include "moc_new_group_page.cpp"

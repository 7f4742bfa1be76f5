/*
 * Draws the channel's page from the state it last loaded and starts the actions behind its rows.
 * The constructor shows a spinner and launches load(), which fills group_, conv_, info_ and
 * requests_ in that order and then calls rebuild(). rebuild() throws the whole body away and lays
 * it out again, so rows are not patched one by one; the edit button sits in the bar and is kept.
 * Row clicks call the action methods, and a change made through run() comes back here through
 * load(). Which rows appear follows admin() and owner(), both false until info_ is there.
 */
#include "ui/channels/channel_info_page.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "imsdk/group_manager.h"
#include "imsdk/im_manager.h"
#include "services/i18n.h"
#include "services/share_link.h"
#include "ui/channels/channel_members_source.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chats/chats_env.h"
#include "ui/contacts/list_page.h"
#include "ui/groups/admin_pages.h"
#include "ui/groups/group_members_page.h"
#include "ui/groups/group_widgets.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/page_scroll.h"
#include "ui/me/me_icons.h"
#include "ui/me/me_row.h"
#include "ui/nav/nav.h"
#include "ui/shared_media/shared_kind_tab.h"
#include "ui/shared_media/shared_media_page.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/small_views.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <QToolButton>
#include <QVBoxLayout>

namespace fenk::ui::channel_ui {

using groups::GroupRow;
using groups::RowTone;
using i18n::t;

// One hook shared by all pages, returned by reference so that it can be assigned. Being a local
// static, it is ready at first use, whatever the start-up order. A page already open picks up a
// change at its next rebuild().
std::function<QWidget*(const QString&)>& ChannelInfoPage::scheduledPageHook() {
    static std::function<QWidget*(const QString&)> hook;
    return hook;
}

ChannelInfoPage::ChannelInfoPage(QString channelID, QWidget* parent)
    : Page(t("channels.info"), "grouped", parent), channelID_(std::move(channelID)) {
    setObjectName("channelInfoPage");
    // With loaded_ still false this puts up the spinner, so the page is not blank while load()
    // waits.
    rebuild();
    launch(this, load());
}

// Empty until the group is loaded, or when it was not found.
QString ChannelInfoPage::groupName() const {
    return group_ ? QString::fromStdString(group_->groupName()) : QString();
}

QString ChannelInfoPage::intro() const {
    return group_ ? QString::fromStdString(group_->text("introduction")) : QString();
}

std::optional<QString> ChannelInfoPage::link() const {
    // A private channel that still has a user name gives no link, so rebuild() leaves out the
    // share and copy rows and copyLink() does nothing.
    if (!info_ || !info_->isPublic || info_->username.isEmpty()) return std::nullopt;
    return share_link::channelLink(info_->username);
}

// Does not pass errors on: whatever fails, the page is rebuilt from what it has. If
// channelSettings() throws during a reload, group_ is already new while info_ and requests_ are
// still the earlier ones. If it throws on the first load, info_ stays empty and the page shows the
// not found text.
QCoro::Task<> ChannelInfoPage::load() {
    Alive alive(this);
    Im& im = chats::im();
    try {
        // Field by field: a failure keeps what was loaded before it.
        auto ready = im.untilReady();
        co_await std::move(ready);
        // The page may have been closed during any of these awaits, so the check comes before the
        // next use of a member.
        if (!alive) co_return;
        auto infos = im.client().groupManager().getGroupsInfo({channelID_.toStdString()});
        const auto found = co_await std::move(infos);
        if (!alive) co_return;
        // An empty answer is not an error: it clears the earlier group, and rebuild() then shows
        // the not found text.
        group_ = found.empty() ? std::nullopt : std::optional(found.front());
        try {
            auto looking = im.conversationFor({}, channelID_);
            auto conv = co_await std::move(looking);
            if (!alive) co_return;
            // Received in a local first, so that conv_ is written only after the check that the
            // page still exists. If the lookup throws, a conversation from an earlier load is
            // kept.
            conv_ = std::move(conv);
        } catch (...) {
            if (!alive) co_return;  // without a conversation the switch stays on and fixed
        }
        auto asking = im.biz().channelSettings(channelID_);
        auto info = co_await std::move(asking);
        if (!alive) co_return;
        info_ = info;
        // Starts empty and is stored below for any role, so an owner who has handed the channel
        // over loses the earlier requests at the next load.
        QList<fenk::channels::ChannelInviteRequest> requests;
        // Asks the role just received. The requests have a try of their own, so failing to read
        // them does not count as a failed load.
        if (info.role >= kOwner) {
            try {
                auto listing = im.biz().channelInviteRequests(channelID_);
                requests = co_await std::move(listing);
            } catch (...) {
                requests.clear();  // none when they cannot be read
            }
            if (!alive) co_return;
        }
        requests_ = requests;
    } catch (...) {
        if (!alive) co_return;
    }
    // Set after a failure too; otherwise the spinner would stay for good.
    loaded_ = true;
    rebuild();
}

// For pages where members or roles may change: the reload waits for the push to finish, so that
// the rows and the subscriber count follow what was done there.
QCoro::Task<> ChannelInfoPage::openAndReload(QWidget* page) {
    Alive alive(this);
    auto pushing = nav::push(this, page);
    co_await std::move(pushing);
    if (!alive) co_return;
    auto reloading = load();
    co_await std::move(reloading);
}

void ChannelInfoPage::rebuild() {
    // A switch turned on the page rebuilds it: the page stays where it was scrolled to.
    int keptScroll = 0;
    // takeAt() hands over the layout item, hence the delete. The widget goes through deleteLater()
    // because a rebuild can be reached from one of its own rows, whose click may still be in
    // progress. The scroll position has to be read here, before the old area goes; after a spinner
    // it stays 0.
    while (QLayoutItem* item = bodyLayout()->takeAt(0)) {
        if (auto* scroll = qobject_cast<QScrollArea*>(item->widget())) keptScroll = scroll->verticalScrollBar()->value();
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!loaded_) {
        auto* spinner = new contacts::LoadingSpinner;
        spinner->setObjectName("loading");
        bodyLayout()->addWidget(spinner, 1, Qt::AlignCenter);
        return;
    }
    // Also the outcome of a first load that failed before info_ arrived. The edit button is
    // outside the body that was just cleared, so it has to be hidden separately.
    if (!group_ || !info_) {
        if (editButton_) editButton_->setVisible(false);
        bodyLayout()->addWidget(groups::infoLabel(t("channels.notFound"), 15, 400, "notFound", "muted"), 1, Qt::AlignCenter);
        return;
    }
    // Made once, at the first build where the user is an admin. Without the check on editButton_
    // each reload would add another button to the bar; later builds just show or hide it as the
    // role changes.
    if (admin() && !editButton_) {
        editButton_ = groups::infoEditButton(this);
        connect(editButton_, &QToolButton::clicked, this, [this] { editName(); });
        addBarAction(editButton_);
    }
    if (editButton_) editButton_->setVisible(admin());
    auto* content = new QWidget;
    content->setObjectName("channelInfoContent");
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 20, 0, 24);
    col->setSpacing(6);
    auto* face = new QToolButton;
    face->setObjectName("channelFace");
    face->setAutoRaise(true);
    // For others the picture is a disabled button, so it looks the same but does not react.
    face->setEnabled(admin());
    auto* faceLayout = new QVBoxLayout(face);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    const std::string faceURL = group_->faceURL();
    auto* avatar = new Avatar(channelID_, groupName(),
                              faceURL.empty() ? std::nullopt : std::optional(QString::fromStdString(faceURL)), 88);
    // The avatar covers the whole button; letting the mouse through is what makes the click reach
    // the button beneath.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    faceLayout->addWidget(avatar);
    face->setFixedSize(88, 88);
    connect(face, &QToolButton::clicked, this, [this] { editFace(); });
    col->addWidget(face, 0, Qt::AlignHCenter);
    col->addSpacing(4);
    col->addWidget(groups::infoLabel(groupName(), 21, 600, "channelName"));
    if (!info_->username.isEmpty()) col->addWidget(groups::infoLabel("@" + info_->username, 14, 400, "username", "accent"));
    col->addWidget(groups::infoLabel(t("channels.subscribers", {{"n", qint64(group_->memberCount())}}), 14, 400,
                                "subscribers", "muted"));
    col->addSpacing(8);

    QList<QWidget*> rows;
    // Without an introduction, others see no row at all, while an admin gets one reading "not set"
    // as the way to write the first text.
    if (!intro().isEmpty() || admin()) {
        auto* row = new GroupRow({.name = "intro",
                                  .title = t("channels.intro"),
                                  .subtitle = intro().isEmpty() ? t("userProfile.notSet") : intro(),
                                  .glyph = Glyph::label});
        row->setEnabled(admin());
        connect(row, &QAbstractButton::clicked, this, [this] { editIntro(); });
        rows << row;
    }
    // With no conversation the switch shows on and is disabled, through the has_value() argument
    // below.
    const bool notify = !conv_ || conv_->recvMsgOpt() == 0;
    rows << groups::groupSwitchRow("notify", t("app.groups.groupInfoPage.notify"), {}, notify, conv_.has_value(),
                                   [this](bool on) { setNotify(on); });
    auto* shared = new GroupRow({.name = "sharedMedia", .title = t("chatSearch.shared"), .glyph = Glyph::folder});
    connect(shared, &QAbstractButton::clicked, this, [this] {
        // Falls back to an ID made from the channel's own: channel 42 gives "sg_42". The search
        // closure below captures only this string, so the media page can go on searching without
        // this page.
        const QString cid = conv_ && !conv_->conversationID().empty() ? QString::fromStdString(conv_->conversationID())
                                                                      : "sg_" + channelID_;
        const QString me = chats::im().userID.get().value_or(QString());
        chats::push(this, new shared_media::SharedMediaPage(cid, channelID_, {}, me, [cid](QString kind, qint64 cursor) {
                        return chats::im().biz().searchMessages(cid, cursor, kind,
                                                                shared_media::SharedKindTab::kPageLimit, {});
                    }));
    });
    rows << shared;
    // Both rows lead to copyLink(); the second also shows the address as its subtitle.
    if (const auto url = link()) {
        auto* share = new GroupRow({.name = "share", .title = t("channels.share"), .glyph = Glyph::globe});
        connect(share, &QAbstractButton::clicked, this, [this] { copyLink(); });
        auto* copy = new GroupRow({.name = "copyLink", .title = t("channels.copyLink"), .subtitle = *url,
                                   .glyph = Glyph::link});
        connect(copy, &QAbstractButton::clicked, this, [this] { copyLink(); });
        rows << share << copy;
    }
    col->addWidget(me::meGroup(rows));
    addRequestRows(col);
    addManageRows(col);

    QList<QWidget*> last;
    // Role 0 gets report alone, role 60 report and leave, role 100 leave and dissolve. Everyone
    // has at least one row, so the group built from this list is not empty.
    if (!owner()) {
        auto* report = new GroupRow({.name = "report", .title = t("channels.report"), .glyph = Glyph::block,
                                     .tone = RowTone::danger});
        connect(report, &QAbstractButton::clicked, this, [this] {
            // A channel is reported as a group, with its ID as both target and group. The summary
            // is the name at the time of the click.
            const Json target = {{"type", "group"}, {"targetID", channelID_.toStdString()},
                                 {"groupID", channelID_.toStdString()}, {"summary", groupName().toStdString()}};
            launch(this, report_sheet::showReportSheet(this, chats::im().biz(), target));
        });
        last << report;
    }
    if (role() > 0) {
        auto* leaveRow = new GroupRow({.name = "leave", .title = t("channels.leave"), .glyph = Glyph::close,
                                       .tone = RowTone::danger});
        connect(leaveRow, &QAbstractButton::clicked, this, [this] { leave(); });
        last << leaveRow;
    }
    if (owner()) {
        auto* dissolveRow = new GroupRow({.name = "dissolve", .title = t("channels.dissolve"), .glyph = Glyph::trash,
                                          .tone = RowTone::danger});
        connect(dissolveRow, &QAbstractButton::clicked, this, [this] { dissolve(); });
        last << dissolveRow;
    }
    col->addSpacing(12);
    col->addWidget(me::meGroup(last));
    col->addSpacing(24);
    col->addStretch(1);
    QWidget* scroll = pageScroll(content);
    bodyLayout()->addWidget(scroll, 1);
    // A new scroll area starts with no range, and setting the value at once would be cut down to
    // 0. The position is therefore set from the bar's range changes.
    if (auto* area = qobject_cast<QScrollArea*>(scroll); area && keptScroll > 0) {
        // Restored as the new content is laid out (its range grows in steps).
        QScrollBar* bar = area->verticalScrollBar();
        // The handle is shared because the lambda must disconnect itself, yet the connection
        // exists only once connect() has returned; a plain copy captured here would still be
        // empty.
        auto restoring = std::make_shared<QMetaObject::Connection>();
        *restoring = connect(bar, &QScrollBar::rangeChanged, bar, [bar, keptScroll, restoring](int, int max) {
            // With 800 kept, a range of 500 scrolls to 500; when it grows to 1200 the bar goes to
            // 800 and the connection ends. Left connected, later range changes would pull the user
            // back to the old place.
            bar->setValue(std::min(keptScroll, max));
            if (max >= keptScroll) QObject::disconnect(*restoring);
        });
    }
}

void ChannelInfoPage::addRequestRows(QVBoxLayout* col) {
    // Needs no role check: load() leaves the list empty for anyone but the owner.
    if (requests_.isEmpty()) return;
    col->addWidget(new SectionHeader(t("channels.inviteRequests")));
    QList<QWidget*> rows;
    for (const auto& r : requests_) {
        auto* row = new QWidget;
        row->setObjectName("request_" + r.id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 6, 12, 6);
        auto* text = new QLabel(t("channels.inviteRequestLine",
                                  {{"who", r.inviterName}, {"name", r.inviteeName.isEmpty() ? r.invitee : r.inviteeName}}));
        text->setWordWrap(true);
        h->addWidget(text, 1);
        auto* decline = new QPushButton(t("channels.decline"));
        decline->setObjectName("decline");
        decline->setProperty("variant", "plain");
        auto* approve = new QPushButton(t("channels.approve"));
        approve->setObjectName("approve");
        // Copied, since r refers into requests_, which the next load() replaces, while the
        // button's lambda lives on until the row is deleted.
        const QString id = r.id;
        connect(decline, &QPushButton::clicked, this, [this, id] { resolveRequest(id, false); });
        connect(approve, &QPushButton::clicked, this, [this, id] { resolveRequest(id, true); });
        h->addWidget(decline);
        h->addWidget(approve);
        rows << row;
    }
    col->addWidget(me::meGroup(rows));
}

void ChannelInfoPage::addManageRows(QVBoxLayout* col) {
    // Also what makes the uses of info_ below valid: admin() is true only when info_ is set. Keep
    // this check first.
    if (!admin()) return;
    auto* header = new SectionHeader(t("channels.manage"));
    header->setObjectName("manage");
    col->addWidget(header);
    QList<QWidget*> rows;
    // Looked at when the row is built and called at the click with the channel's ID; a hook that
    // returns null opens nothing.
    if (scheduledPageHook()) {
        auto* row = new GroupRow({.name = "schedule", .title = t("channels.schedule"), .glyph = Glyph::chevron});
        connect(row, &QAbstractButton::clicked, this, [this] {
            if (QWidget* page = scheduledPageHook()(channelID_)) chats::push(this, page);
        });
        rows << row;
    }
    auto* inviteRow = new GroupRow({.name = "invite", .title = t("channels.invite"), .glyph = Glyph::personAdd,
                                    .tone = RowTone::accent});
    connect(inviteRow, &QAbstractButton::clicked, this, [this] { invite(); });
    rows << inviteRow;
    auto* subscribers = new GroupRow({.name = "subscriberList", .title = t("channels.subscriberList"), .glyph = Glyph::group});
    connect(subscribers, &QAbstractButton::clicked, this, [this] {
        // The role is read at the click. Going through openAndReload() rather than a plain push
        // brings the subscriber count up to date afterwards.
        launch(this, openAndReload(new groups::GroupMembersPage(channelID_, role(), channelMembersSource())));
    });
    rows << subscribers;
    // The owner's rows go in between those that all admins share, so the switches below stay last
    // for both roles.
    if (owner()) {
        auto* admins = new GroupRow({.name = "admins", .title = t("groupAdmins.title"), .glyph = Glyph::person});
        connect(admins, &QAbstractButton::clicked, this, [this] {
            launch(this, openAndReload(new groups::GroupAdminsPage(channelID_, role(), channelMembersSource())));
        });
        auto* bot = new GroupRow({.name = "addBot", .title = t("channels.addBot"), .glyph = Glyph::robot});
        connect(bot, &QAbstractButton::clicked, this, [this] { addBot(); });
        rows << admins << bot;
        // Hint and position both come from the loaded state. The switch just starts publicFlow(),
        // which may still ask questions before anything is sent.
        rows << groups::groupSwitchRow("public", t("channels.public"),
                                       t(info_->isPublic ? "channels.publicHint" : "channels.privateHint"),
                                       info_->isPublic, true, [this](bool on) { setPublic(on); });
        // Offered for a private channel as well: usernameFlow() does not look at the public state,
        // and a name set here spares the prompt when going public.
        auto* username = new GroupRow({.name = "usernameSetting",
                                       .title = t("channels.username"),
                                       .subtitle = info_->username.isEmpty() ? t("userProfile.notSet")
                                                                             : "@" + info_->username,
                                       .glyph = Glyph::link});
        connect(username, &QAbstractButton::clicked, this, [this] { editUsername(); });
        rows << username;
    }
    rows << groups::groupSwitchRow("signature", t("channels.signature"), t("channels.signHint"), info_->sign, true,
                                   [this](bool on) { setSign(on); });
    rows << groups::groupSwitchRow("comments", t("channels.interactOn"), t("channels.interactHint"), info_->comments,
                                   true, [this](bool on) { setComments(on); });
    // Folding matters only while there are comments. Turning them off runs setComments(), then
    // load() and rebuild(), and this row is gone; the stored commentFold value is not part of that
    // update.
    if (info_->comments)
        rows << groups::groupSwitchRow("commentFold", t("channels.commentFold"), t("channels.commentFoldHint"),
                                       info_->commentFold, true, [this](bool on) { setCommentFold(on); });
    col->addWidget(me::meGroup(rows));
}

}  // namespace fenk::ui::channel_ui

#include "moc_channel_info_page.cpp"

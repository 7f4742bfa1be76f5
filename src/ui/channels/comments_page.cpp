/*
 * Runs a page with one painted list above a bar that holds either a notice or the composer. Clicks
 * reported by the list and input from the bar start coroutines that call the back end, write the
 * answer into feed_, stat_, open_ or role_, and then call rebuild(), which redraws from those
 * fields and emits changed(). The page can close during any wait, so the coroutines hold an Alive
 * and test it before touching members again. pageBusy_ and sending_ allow one page load and one
 * send at a time.
 */
#include "ui/channels/comments_page.h"

#include "api/biz_api.h"
#include "im/session/im.h"
#include "services/i18n.h"
#include "ui/channels/comment_list.h"
#include "ui/chat/frame/report_sheet.h"
#include "ui/chat/reactions/reaction_picker.h"
#include "ui/kit/lifetime.h"
#include "ui/kit/menu.h"
#include "ui/nav/links.h"
#include "ui/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fenk::ui::channel_ui {

using channels::ChannelComment;

// Builds the widgets first, then connects them, then calls rebuild() and starts loading. rebuild()
// writes to the labels, the composer and the list, so it must not run before all of them exist.
// The setup argument is moved from here, so the body reads setup_.
CommentsPage::CommentsPage(Im& im, CommentsSetup setup, QWidget* parent)
    : Page(i18n::t("channels.comments"), "bg", parent), im_(im), setup_(std::move(setup)) {
    setObjectName("channelCommentsPage");
    // Counters the caller already has are shown at once. Without them stat_ starts empty and
    // _loadStat() is launched at the end.
    if (setup_.stat) stat_ = *setup_.stat;
    list_ = new CommentList(*this);
    bodyLayout()->addWidget(list_, 1);

    auto* bar = new QWidget;
    bar->setObjectName("commentBar");
    auto* col = new QVBoxLayout(bar);
    col->setContentsMargins(12, 6, 12, 6);
    barText_ = new QLabel;
    barText_->setObjectName("commentBarText");
    barText_->setAlignment(Qt::AlignCenter);
    barText_->setMinimumHeight(40);
    barText_->setProperty("role", "soft");
    col->addWidget(barText_);
    composer_ = new QWidget;
    auto* composerCol = new QVBoxLayout(composer_);
    composerCol->setContentsMargins(0, 0, 0, 0);
    replyLine_ = new QWidget;
    auto* replyRow = new QHBoxLayout(replyLine_);
    replyRow->setContentsMargins(0, 0, 0, 0);
    replyLabel_ = new QLabel;
    replyLabel_->setProperty("role", "soft");
    auto* cancel = new QPushButton(QStringLiteral("\u2715"));
    cancel->setObjectName("commentReplyCancel");
    cancel->setToolTip(i18n::t("common.cancel"));
    cancel->setProperty("variant", "text");
    replyRow->addWidget(replyLabel_, 1);
    replyRow->addWidget(cancel);
    composerCol->addWidget(replyLine_);
    auto* inputRow = new QHBoxLayout;
    field_ = new QLineEdit;
    field_->setObjectName("commentField");
    field_->setPlaceholderText(i18n::t("channels.commentPh"));
    // The field itself stops at 1000 characters, so _send() does no length check of its own.
    field_->setMaxLength(kMaxChars);
    send_ = new QPushButton(i18n::t("common.send"));
    send_->setObjectName("commentSend");
    send_->setToolTip(i18n::t("common.send"));
    inputRow->addWidget(field_, 1);
    inputRow->addWidget(send_);
    composerCol->addLayout(inputRow);
    col->addWidget(composer_);
    bodyLayout()->addWidget(bar);

    // Cancelling drops the quoted comment but leaves the typed text in the field.
    connect(cancel, &QPushButton::clicked, this, [this] {
        replyTo_.reset();
        rebuild();
    });
    connect(send_, &QPushButton::clicked, this, [this] { launch(this, _send()); });
    // Return still arrives while the send button is disabled, which is why _send() tests sending_
    // itself.
    connect(field_, &QLineEdit::returnPressed, this, [this] { launch(this, _send()); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { maybePage(); });
    // Retry loads from the first page again, while loadMore goes on from the feed's cursor.
    connect(list_, &CommentList::hitClicked, this, [this](const CommentHit& hit, QPoint global) {
        if (hit.action == "postReact") launch(this, _reactPost(hit.value));
        else if (hit.action == "react") launch(this, _reactComment(hit.comment, hit.value));
        else if (hit.action == "reply") _reply(hit.comment);
        else if (hit.action == "more") launch(this, _menu(hit.comment, global));
        else if (hit.action == "postLink") launch(this, links::openMessageLink(this, hit.value));
        else if (hit.action == "postPart") openPostPart(this, *list_->card(), hit.comment, hit.value);
        else if (hit.action == "retry") launch(this, _load());
        else if (hit.action == "loadMore") launch(this, _load(true));
        else if (hit.action == "postAdd") {
            // Page and point are parameters, not captures: parameters are copied into the
            // coroutine's frame, while captures would die with this temporary lambda at the first
            // suspension.
            launch(this, [](CommentsPage* page, QPoint at) -> QCoro::Task<> {
                Alive alive(page);
                auto picking = chat::reactions::pickReactionAt(page, at, page->stat().reactions.mine);
                const std::optional<QString> picked = chat::reactions::pickedEmoji(co_await std::move(picking));
                if (alive && picked) co_await page->_reactPost(*picked);
            }(this, global));
        }
    });
    rebuild();
    launch(this, _load());
    if (!setup_.stat) launch(this, _loadStat());
}

// The pointer leads into feed_ and holds only until the feed changes, so callers copy what they
// need before they wait. Null means the id is not among the loaded comments.
const ChannelComment* CommentsPage::find(const QString& id) const {
    for (const ChannelComment& c : feed_.items())
        if (c.id == id) return &c;
    return nullptr;
}

void CommentsPage::rebuild() {
    // Writing needs open comments and a role above 0. With open_ true and role_ 0 the bar asks the
    // user to subscribe; with open_ false it says comments are off, whatever the role.
    const bool canWrite = open_ && role_ > 0;
    barText_->setText(!open_ ? i18n::t("channels.commentsOff") : i18n::t("channels.commentsSubscribe"));
    barText_->setVisible(!canWrite);
    composer_->setVisible(canWrite);
    replyLine_->setVisible(replyTo_.has_value());
    if (replyTo_) replyLabel_->setText(i18n::t("channels.replyingTo", {{"name", replyTo_->name}}));
    send_->setEnabled(!sending_);
    list_->reload();
    emit changed();
}

// Fetches the next page within 300 px of the end: with a maximum of 2000 that starts at 1701. A
// failed load stops this until a retry or loadMore click, otherwise further scrolling would repeat
// the failing request. An empty feed is left to the first load.
void CommentsPage::maybePage() {
    QScrollBar* bar = list_->verticalScrollBar();
    if (bar->value() > bar->maximum() - kPagingReachPx && open_ && !pageBusy_ && !feed_.done() && !failed_ &&
        !feed_.items().isEmpty())
        launch(this, _load(true));
}

QCoro::Task<> CommentsPage::_loadStat() {
    Alive alive(this);
    try {
        auto fetching = im_.biz().channelStats(setup_.groupID, {setup_.seq});
        const auto stats = co_await std::move(fetching);
        // The answer is keyed by seq and may lack this post; value() would then give default
        // counters and overwrite stat_.
        if (!alive || !stats.contains(setup_.seq)) co_return;
        stat_ = stats.value(setup_.seq);
        rebuild();
    } catch (...) {
        // The empty counters stay until a reaction answer brings some.
    }
}

// Loads the first page (cursor 0) or, with more, the one after the feed's cursor. The busy flag is
// tested and set before the first suspension, so a scroll and a click cannot both start a load.
QCoro::Task<> CommentsPage::_load(bool more) {
    if (pageBusy_) co_return;
    Alive alive(this);
    pageBusy_ = true;
    failed_ = false;
    rebuild();
    try {
        auto fetching = im_.biz().channelComments(setup_.groupID, setup_.seq, more ? feed_.cursor() : 0);
        const channels::CommentPage page = co_await std::move(fetching);
        if (!alive) co_return;
        // The old comments are dropped only once the new page is here, so a failed reload leaves
        // them in place.
        if (!more) feed_.reset();
        feed_.addPage(page.comments);
        open_ = page.open;
        role_ = page.role;
    } catch (...) {
        if (!alive) co_return;
        failed_ = true;
    }
    // Success and failure both end here. loaded_ therefore means that a load has finished, not
    // that it worked; failed_ tells the two apart.
    pageBusy_ = false;
    loaded_ = true;
    rebuild();
}

QCoro::Task<> CommentsPage::_send() {
    const QString text = field_->text().trimmed();
    if (text.isEmpty() || sending_) co_return;
    Alive alive(this);
    sending_ = true;
    rebuild();
    try {
        // Text and reply id are read before the wait, so a later change of the reply target does
        // not alter this request.
        auto adding = im_.biz().addChannelComment(setup_.groupID, setup_.seq, text, replyTo_ ? replyTo_->id : QString());
        const ChannelComment made = co_await std::move(adding);
        if (!alive) co_return;
        // The field is cleared on success only, so a failed send keeps the text for another try.
        field_->clear();
        // A page loaded during the wait may already hold the new comment, and adding it again
        // would show it twice.
        if (!find(made.id)) feed_.addNew(made);
        replyTo_.reset();
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        common::toast(this, err);
    }
    sending_ = false;
    rebuild();
}

void CommentsPage::_reply(const QString& commentID) {
    const ChannelComment* c = find(commentID);
    if (!c) return;
    // A copy, so the reply line and the id to send outlive a reload of the feed.
    replyTo_ = *c;
    rebuild();
    field_->setFocus();
}

QString CommentsPage::me() const {
    return im_.userID().value_or(QString());
}

bool CommentsPage::_canDelete(const ChannelComment& c) const {
    return c.userID == me() || role_ >= 60;
}

// Nobody can ban themselves, whereas deleting one's own comment needs no role. At role_ 60 a
// user's own comment gives delete without ban, another's gives both.
bool CommentsPage::_canBan(const ChannelComment& c) const {
    return c.userID != me() && role_ >= 60;
}

// With open comments and role_ 1, the user's own comment gives reply and delete, another's gives
// reply and report.
QStringList CommentsPage::menuEntries(const ChannelComment& c) const {
    QStringList out;
    if (open_ && role_ > 0) out << "reply";
    if (_canDelete(c)) out << "delete";
    if (_canBan(c)) out << "ban";
    if (c.userID != me()) out << "report";
    return out;
}

QCoro::Task<> CommentsPage::_menu(QString commentID, QPoint globalPos) {
    const ChannelComment* found = find(commentID);
    if (!found) co_return;
    // Copied because the feed may change while the menu or the question is open.
    const ChannelComment c = *found;
    Alive alive(this);
    std::vector<MenuItem> items;
    for (const QString& entry : menuEntries(c)) {
        const QString text = entry == "reply"    ? i18n::t("components.messageMenu.reply")
                             : entry == "delete" ? i18n::t("common.delete")
                             : entry == "ban"    ? i18n::t("channels.commentBan")
                                                 : i18n::t("channels.commentReport");
        // The entry's key comes back as the picked value and selects the branch below, so both
        // must use the same words.
        items.push_back({entry, text, {}});
    }
    auto choosing = showMenu(this, mapFromGlobal(globalPos), std::move(items));
    const std::optional<QString> picked = co_await std::move(choosing);
    if (!alive || !picked) co_return;
    try {
        if (*picked == "reply") {
            _reply(c.id);
        } else if (*picked == "delete") {
            auto deleting = im_.biz().deleteChannelComment(setup_.groupID, c.id);
            co_await std::move(deleting);
            if (!alive) co_return;
            // The comment leaves the feed after the back end has agreed, unlike reactions, which
            // show first. A reply aimed at it is dropped too, or the next send would quote a
            // deleted comment.
            feed_.remove(c.id);
            if (replyTo_ && replyTo_->id == c.id) replyTo_.reset();
            rebuild();
        } else if (*picked == "ban") {
            auto asking = common::confirm(this, i18n::t("channels.commentBan"),
                                          {i18n::t("channels.commentBanAsk", {{"name", c.name}}),
                                           i18n::t("channels.commentBan"), true});
            // The order matters: the answer is awaited first and alive read afterwards, since the
            // page may close while the question is open.
            if (!co_await std::move(asking) || !alive) co_return;
            auto banning = im_.biz().setChannelCommentBan(setup_.groupID, c.userID);
            co_await std::move(banning);
            if (alive) common::toast(this, i18n::t("channels.commentBanned"));
        } else if (*picked == "report") {
            Json target = Json::object();
            target["type"] = "comment";
            target["targetID"] = c.id.toStdString();
            auto reporting = report_sheet::showReportSheet(this, im_.biz(), std::move(target));
            co_await std::move(reporting);
        }
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (alive) common::toast(this, err);
    }
}

// Shows the tapped reaction at once, then takes the back end's answer or returns to the old state.
// The request is worked out from old, because stat_ already contains the tap by then.
QCoro::Task<> CommentsPage::_reactPost(QString emoji) {
    Alive alive(this);
    const channels::ChannelStat old = stat_;
    stat_ = old.copyWith(old.reactions.tapped(emoji));
    rebuild();
    try {
        auto sending = im_.biz().reactChannelPost(setup_.groupID, setup_.seq, old.reactions.requestFor(emoji));
        const channels::Reactions answer = co_await std::move(sending);
        if (!alive) co_return;
        // Built on the current stat_ rather than old, so counters that arrived during the wait are
        // kept.
        stat_ = stat_.copyWith(answer);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        stat_ = old;
        common::toast(this, err);
    }
    rebuild();
}

// The same show-first pattern as _reactPost(), for one comment. After the wait it goes by id,
// since found may point at a comment that a reload has replaced.
QCoro::Task<> CommentsPage::_reactComment(QString commentID, QString emoji) {
    const ChannelComment* found = find(commentID);
    if (!found) co_return;
    Alive alive(this);
    const channels::Reactions old = found->reactions;
    feed_.setReactions(commentID, old.tapped(emoji));
    rebuild();
    try {
        auto sending = im_.biz().reactChannelComment(setup_.groupID, commentID, old.requestFor(emoji));
        const channels::Reactions answer = co_await std::move(sending);
        if (!alive) co_return;
        feed_.setReactions(commentID, answer);
    } catch (...) {
        const QString err = common::errText(std::current_exception());
        if (!alive) co_return;
        feed_.setReactions(commentID, old);
        common::toast(this, err);
    }
    rebuild();
}

}  // namespace fenk::ui::channel_ui

#include "moc_comments_page.cpp"

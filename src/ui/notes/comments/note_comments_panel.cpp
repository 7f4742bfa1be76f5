/*
 * Builds the side panel as a composer on top and a thread list below it, where the list is one
 * HTML page remade by rebuild() after a model change or a change of the panel's own state.
 * Controls in that page are links whose scheme names the action and whose path carries the comment
 * id, and act() turns them back into calls on the model or the host's callbacks. The composer
 * writes either on draft_ or as a reply to replyTo_, and choosing one clears the other. Sending
 * and thread actions run as detached coroutines, so they check that the panel still exists after
 * they wait.
 */
#include "ui/notes/comments/note_comments_panel.h"

#include "engine/clock.h"
#include "notes/comments/note_comments_model.h"
#include "services/i18n.h"
#include "ui/widgets/common.h"
#include "util/detach.h"

#include <QDateTime>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace fenk::ui::notes {

using fenk::notes::NoteComment;

// Compares calendar dates in local time, not elapsed hours: at 10:00 on 3 May, a comment from
// 23:50 the evening before shows as "05-02 23:50" although it is about ten hours old.
QString commentTime(qint64 ms, qint64 nowMs) {
    if (ms < 1) return {};
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms), now = QDateTime::fromMSecsSinceEpoch(nowMs);
    if (t.date() == now.date()) return t.toString("HH:mm");
    if (t.date().year() == now.date().year()) return t.toString("MM-dd HH:mm");
    return t.toString("yyyy-MM-dd HH:mm");
}

NoteCommentsPanel::NoteCommentsPanel(CommentsPanelArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName("comments-side");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(i18n::t("noteCollab.comments"), this);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    head->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(i18n::t("common.close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (args_.close) args_.close();
    });
    head->addWidget(close);
    column->addLayout(head);
    quote_ = new QLabel(this);
    quote_->setObjectName("comment-quote");
    quote_->setWordWrap(true);
    quote_->setProperty("role", "muted");
    column->addWidget(quote_);
    auto* row = new QHBoxLayout;
    input_ = new QLineEdit(this);
    input_->setObjectName("comment-input");
    input_->setMaxLength(2000);
    input_->setPlaceholderText(i18n::t("noteCollab.commentPh"));
    row->addWidget(input_, 1);
    sendButton_ = new QPushButton(i18n::t("common.send"), this);
    sendButton_->setObjectName("comment-send");
    row->addWidget(sendButton_);
    column->addLayout(row);
    suggestions_ = new QListWidget(this);
    suggestions_->setObjectName("mention-list");
    suggestions_->setMaximumHeight(180);
    suggestions_->hide();
    column->addWidget(suggestions_);
    threads_ = new QTextBrowser(this);
    threads_->setObjectName("comment-threads");
    // The links here are commands such as "reply:<id>", not pages. Without this the browser would
    // try to load them itself; now they only reach act().
    threads_->setOpenLinks(false);
    threads_->setFrameShape(QFrame::NoFrame);
    column->addWidget(threads_, 1);
    connect(sendButton_, &QPushButton::clicked, this, &NoteCommentsPanel::send);
    connect(input_, &QLineEdit::returnPressed, this, &NoteCommentsPanel::send);
    connect(input_, &QLineEdit::textEdited, this, &NoteCommentsPanel::typed);
    // The caret can enter or leave an "@" word without any edit, so its moves refresh the
    // suggestions too. One keystroke may run typed() twice, which does no harm because the list is
    // refilled from empty.
    connect(input_, &QLineEdit::cursorPositionChanged, this, &NoteCommentsPanel::typed);
    connect(suggestions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Both arguments are copies of the item's strings. They have to be, because pick() moves
        // the caret, which can run typed() and delete the item.
        pick(item->data(Qt::UserRole).toString(), item->text());
    });
    connect(threads_, &QTextBrowser::anchorClicked, this, &NoteCommentsPanel::act);
    if (args_.model) connect(args_.model, &fenk::notes::NoteCommentsModel::changed, this, &NoteCommentsPanel::rebuild);
    rebuild();
}

// A new draft ends a reply in progress, while an empty one leaves replyTo_ as it is. Focus moves
// to the input only when there is something to write on.
void NoteCommentsPanel::setDraft(std::optional<CommentDraft> draft) {
    draft_ = std::move(draft);
    if (draft_) replyTo_.clear();
    rebuild();
    if (draft_) input_->setFocus();
}

void NoteCommentsPanel::setFocusComment(const QString& id) {
    focus_ = id;
    rebuild();
}

void NoteCommentsPanel::typed() {
    const auto query = fenk::notes::collab::mentionQuery(input_->text(), input_->cursorPosition());
    suggestions_->clear();
    if (!query || !args_.people) {
        suggestions_->hide();
        return;
    }
    int shown = 0;
    for (const auto& [id, name] : args_.people()) {
        // The limit counts matches, not people looked at, so a match far down the list is still
        // found. An empty query matches every name.
        if (shown >= 20) break;
        if (!name.toLower().contains(query->toLower())) continue;
        auto* item = new QListWidgetItem(name, suggestions_);
        item->setData(Qt::UserRole, id);
        ++shown;
    }
    suggestions_->setVisible(shown > 0);
}

// Replaces the text from the last "@" before the caret up to the caret, and keeps what follows.
// With "hi @an" and the caret at 6, "@" is at 3; picking Anna gives "hi @Anna " and puts the caret
// at 3 + 4 + 2 = 9, after the added space.
void NoteCommentsPanel::pick(const QString& userID, const QString& name) {
    const QString text = input_->text();
    const int caret = input_->cursorPosition();
    const qsizetype at = text.left(caret).lastIndexOf(QLatin1Char('@'));
    if (at < 0) return;
    input_->setText(text.left(at) + "@" + name + " " + text.mid(caret));
    input_->setCursorPosition(int(at + name.size() + 2));
    // A person picked twice stays in the list once, under the latest name.
    picked_.removeIf([&](const auto& p) { return p.first == userID; });
    picked_.append({userID, name});
    // Hidden last, since the caret moves above can make typed() show the list again.
    suggestions_->hide();
}

// Reached from the button and from Enter; sending_ stops the second way in while the button is
// disabled. Mentions are worked out from the final text, so a picked person whose "@name" was
// erased since is not sent.
void NoteCommentsPanel::send() {
    const QString text = input_->text().trimmed();
    if (text.isEmpty() || sending_ || !args_.model) return;
    QStringList mentions;
    for (const auto& [id, name] : picked_)
        if (text.contains("@" + name) && mentions.size() < 20) mentions.append(id);
    fenk::detach(sendNow(text, mentions), "comment send");
}

// Text and mentions are taken by value because the coroutine outlives the call in send(). The
// panel may be destroyed during the wait, so members are touched afterwards only once self has
// been checked.
QCoro::Task<> NoteCommentsPanel::sendNow(QString text, QStringList mentions) {
    QPointer<NoteCommentsPanel> self(this);
    sending_ = true;
    sendButton_->setEnabled(false);
    bool ok = true;
    try {
        // A reply carries the parent's id and a zero range. With neither reply nor draft, the same
        // call goes out with an empty parent id.
        if (!replyTo_.isEmpty() || !draft_)
            co_await args_.model->add(text, mentions, 0, 0, replyTo_);
        else
            co_await args_.model->add(text, mentions, draft_->index, draft_->length);
    } catch (...) {
        ok = false;
        if (self) common::toast(self, common::errText(std::current_exception()));
    }
    if (!self) co_return;
    sending_ = false;
    sendButton_->setEnabled(true);
    // After a failure the text, picks, draft and reply target all stay, so the user can send
    // again.
    if (!ok) co_return;
    input_->clear();
    picked_.clear();
    if (replyTo_.isEmpty()) draft_.reset();
    replyTo_.clear();
    rebuild();
}

namespace {

// Comment ids come from the back end: only percent-encoded inside a link.
QString linkId(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

}  // namespace

void NoteCommentsPanel::jumpTo(const QString& commentId) { act(QUrl(QStringLiteral("jump:") + linkId(commentId))); }

// Decoding the path in full undoes linkId(). "toggle" comes first because its path is no comment
// id and it needs no model. For the rest the id is looked up again, as the comment may have left
// the model since the page was drawn; an unknown id does nothing.
void NoteCommentsPanel::act(const QUrl& link) {
    const QString what = link.scheme();
    const QString id = link.path(QUrl::FullyDecoded);
    if (what == "toggle") {
        resolvedOpen_ = !resolvedOpen_;
        rebuild();
        return;
    }
    if (!args_.model) return;
    // Held as a copy, since the model's list can change while a coroutine below waits.
    NoteComment target;
    for (const NoteComment& c : args_.model->comments())
        if (c.id == id) target = c;
    if (target.id.isEmpty()) return;
    if (what == "reply") {
        replyTo_ = id;
        draft_.reset();
        rebuild();
        input_->setFocus();
    } else if (what == "jump") {
        if (!target.gone && args_.jump) args_.jump(target);
    } else {
        QPointer<NoteCommentsPanel> self(this);
        // The lambda captures nothing and takes all it needs as parameters: those are stored in
        // the coroutine, while captures would vanish with the lambda when act() returns.
        auto run = [](QPointer<NoteCommentsPanel> self, fenk::notes::NoteCommentsModel* model, QString what,
                      NoteComment c) -> QCoro::Task<> {
            if (what == "delete") {
                // A deleted comment (with its whole thread) does not come back: ask first.
                auto asking = common::confirm(self, i18n::t("noteCollab.deleteCommentConfirm"),
                                              {.ok = i18n::t("common.delete"), .danger = true});
                const bool sure = co_await std::move(asking);
                if (!self || !sure) co_return;
            }
            try {
                if (what == "resolve") co_await model->resolve(c, !c.resolved);
                else co_await model->remove(c);
            } catch (...) {
                if (self) common::toast(self, common::errText(std::current_exception()));
            }
        };
        fenk::detach(run(self, args_.model, what, target), "comment action");
    }
}

// Refreshes the quote line first, which works even without a model, then the whole thread page.
// Call it after changing draft_, replyTo_, focus_ or resolvedOpen_.
void NoteCommentsPanel::rebuild() {
    QString quoteText;
    if (draft_) quoteText = draft_->quote;
    else if (!replyTo_.isEmpty()) quoteText = i18n::t("noteCollab.replying");
    quote_->setText(quoteText);
    quote_->setVisible(!quoteText.isEmpty());
    if (!args_.model) return;
    const auto all = fenk::notes::collab::commentThreads(args_.model->comments());
    if (!args_.model->loaded() && args_.model->comments().isEmpty()) {
        threads_->setHtml(QStringLiteral("<p>…</p>"));
        return;
    }
    // With a draft open the hint is left out and the list stays blank.
    if (all.isEmpty() && !draft_) {
        threads_->setHtml("<p style='color:gray'>" + i18n::t("noteCollab.noComments").toHtmlEscaped() + "</p>");
        return;
    }
    const qint64 now = Clock::I().nowMs();
    const QString accent = palette().color(QPalette::Highlight).name();
    // A default style sheet applies only to HTML set after it, so this must come before setHtml().
    threads_->document()->setDefaultStyleSheet("a { color: " + accent + "; text-decoration: none; }");
    auto row = [&](const NoteComment& c, bool reply) {
        QStringList names;
        for (const QString& m : c.mentions) names << (args_.nameOf ? args_.nameOf(m) : m);
        QString body;
        // Each span is escaped on its own, so the bold tags added here are the only markup in the
        // body.
        for (const auto& span : fenk::notes::collab::mentionSpans(c.text, names))
            body += span.mention ? "<b style='color:" + accent + "'>" + span.text.toHtmlEscaped() + "</b>"
                                 : span.text.toHtmlEscaped();
        // The name and time go into one arg() call, which fills both places in a single pass; a
        // name containing "%3" would otherwise be overwritten by the time.
        QString html = QString("<div style='margin-left:%1px'><b>%2</b> <span style='color:gray'>%3</span>")
                           .arg(reply ? 28 : 0)
                           .arg((args_.nameOf ? args_.nameOf(c.user) : c.user).toHtmlEscaped(), commentTime(c.at, now));
        if (c.user == args_.me || args_.isOwner)
            html += " <a href='delete:" + linkId(c.id) + "'>" + i18n::t("common.delete").toHtmlEscaped() + "</a>";
        return html + "<br>" + body + "</div>";
    };
    auto card = [&](const fenk::notes::CommentThread& t) {
        const bool focused = t.root.id == focus_ ||
                             std::any_of(t.replies.begin(), t.replies.end(), [&](const NoteComment& r) { return r.id == focus_; });
        QString html = QString("<table width='100%' style='border:1px solid %1' cellpadding='6'><tr><td>")
                           .arg(focused ? accent : QStringLiteral("#bbbbbb"));
        // Cut first, then escaped, so the cut cannot fall inside an entity such as "&amp;". When
        // the text is gone the link is still drawn, but act() ignores it.
        const QString quote = t.root.gone ? "<i>" + i18n::t("noteCollab.quoteGone").toHtmlEscaped() + "</i>"
                                          : t.root.quote.left(80).toHtmlEscaped();
        html += "<a href='jump:" + linkId(t.root.id) + "' style='color:gray;text-decoration:none'>“" + quote + "”</a><br>";
        html += row(t.root, false);
        for (const NoteComment& r : t.replies) html += row(r, true);
        // Reply and resolve carry the root's id, so they act on the thread as a whole.
        html += "<a href='reply:" + linkId(t.root.id) + "'>" + i18n::t("noteCollab.reply").toHtmlEscaped() + "</a> &nbsp; ";
        html += "<a href='resolve:" + linkId(t.root.id) + "'>" +
                i18n::t(t.root.resolved ? "noteCollab.reopen" : "noteCollab.resolve").toHtmlEscaped() + "</a>";
        return html + "</td></tr></table><br>";
    };
    QString html, resolved;
    int resolvedCount = 0;
    for (const auto& t : all) {
        if (t.root.resolved) {
            // Resolved threads start folded, unless the one asked for is among them.
            const bool focused = t.root.id == focus_ || std::any_of(t.replies.begin(), t.replies.end(),
                                                                    [&](const NoteComment& r) { return r.id == focus_; });
            if (focused && !focus_.isEmpty()) resolvedOpen_ = true;
            resolved += card(t);
            ++resolvedCount;
        } else {
            html += card(t);
        }
    }
    // Built after the loop, because a focused thread may have set resolvedOpen_ there.
    if (resolvedCount > 0)
        html += "<p><a href='toggle:resolved'><b>" + QString(resolvedOpen_ ? "▾ " : "▸ ") +
                i18n::t("noteCollab.resolvedN", {{"n", QString::number(resolvedCount)}}).toHtmlEscaped() + "</b></a></p>" +
                (resolvedOpen_ ? resolved : QString());
    // setHtml() goes back to the top, so the position is saved and restored; the scroll bar clamps
    // it if the new page is shorter.
    const int scroll = threads_->verticalScrollBar() ? threads_->verticalScrollBar()->value() : 0;
    threads_->setHtml(html);
    if (threads_->verticalScrollBar()) threads_->verticalScrollBar()->setValue(scroll);
}

}  // namespace fenk::ui::notes

/*
 * Lays out, paints and hit-tests a list of comments in one widget, with no child widget per
 * comment. One row-height calculation feeds the layout height, the painting and the search for the
 * row under the mouse, so the three have to use the same width to agree. A press remembers its row
 * and starts the hold timer; then either the timer asks to delete or the release asks to reply.
 * The widget changes no comment itself: it emits a signal, and the owner hands over a new list.
 */
#include "ui/feed/note_comments.h"

#include "im/moments/moment_texts.h"
#include "im/moments/moments_store.h"
#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace fenk::ui::feed {

using fenk::moments::MomentComment;
using fenk::moments::Moments;

namespace {
// A row without text is 8 + 18 + 18 + 8 = 52 high, which still holds the avatar's 8 + 32 = 40.
constexpr int kCommentAvatar = 32, kCommentSide = 16, kCommentGap = 8, kCommentLine = 18;

QString commentWhoLine(const MomentComment& c) {
    const QString who = Moments::I().nameOf(c.user);
    if (c.replyTo.isEmpty()) return who;
    return i18n::t(QStringLiteral("feed.replyLine"), {{"a", who}, {"b", Moments::I().nameOf(c.replyTo)}});
}
}  // namespace

NoteComments::NoteComments(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("note-comments"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    avatars_ = new AvatarPainter([this] { update(); }, this);
    hold_.setSingleShot(true);
    hold_.setInterval(kLongPressMs);
    // Fires while the button is still down. held_ is set even when the comment may not be deleted,
    // so the release after a long press never counts as a reply.
    connect(&hold_, &QTimer::timeout, this, [this] {
        held_ = true;
        askDelete(pressed_);
    });
}

// The total height depends on the comments, so the layout has to be told as well as the painter.
void NoteComments::setComments(QList<MomentComment> comments) {
    comments_ = std::move(comments);
    updateGeometry();
    update();
}

// A width of 400 leaves 400 - 32 - 32 - 10 = 326 for the text. paintEvent() gets the same number
// by its own sum, and the two must be changed together or the text wraps differently from its
// measured height. The very tall rectangle lets the text wrap without a height limit.
int NoteComments::rowHeight(int index, int width) const {
    const QFontMetrics fm(uiFont(15));
    const int textW = std::max(40, width - 2 * kCommentSide - kCommentAvatar - 10);
    const QString body = comments_[index].text;
    const int bodyH = body.isEmpty() ? 0 : fm.boundingRect(QRect(0, 0, textW, 100000), Qt::TextWordWrap, body).height();
    return kCommentGap + kCommentLine + bodyH + kCommentLine + kCommentGap;
}

int NoteComments::heightForWidth(int width) const {
    int h = 0;
    for (int i = 0; i < comments_.size(); ++i) h += rowHeight(i, width);
    return h;
}

QSize NoteComments::sizeHint() const {
    return {320, heightForWidth(std::max(320, width()))};
}

QRect NoteComments::commentRect(int index) const {
    int top = 0;
    for (int i = 0; i < index; ++i) top += rowHeight(i, width());
    return QRect(0, top, width(), index < comments_.size() ? rowHeight(index, width()) : 0);
}

// Only y counts, and a row owns its top edge but not its bottom one: with two rows of 52, y 51
// gives 0, y 52 gives 1 and y 104 gives -1.
int NoteComments::commentAt(QPoint pos) const {
    int top = 0;
    for (int i = 0; i < comments_.size(); ++i) {
        const int h = rowHeight(i, width());
        if (pos.y() >= top && pos.y() < top + h) return i;
        top += h;
    }
    return -1;
}

void NoteComments::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int top = 0;
    for (int i = 0; i < comments_.size(); ++i) {
        const MomentComment& c = comments_[i];
        const int h = rowHeight(i, width());
        const QRect row(0, top, width(), h);
        top += h;
        if (i == pressed_) p.fillRect(row, tg.fill);
        avatars_->paint(p, QRect(kCommentSide, row.top() + kCommentGap, kCommentAvatar, kCommentAvatar), c.user, Moments::I().nameOf(c.user),
                        Moments::I().faceOf(c.user));
        const int x = kCommentSide + kCommentAvatar + 10;
        const int textW = width() - x - kCommentSide;
        p.setFont(uiFont(13));
        p.setPen(tg.textMuted);
        p.drawText(QRect(x, row.top() + kCommentGap, textW, kCommentLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(commentWhoLine(c), Qt::ElideRight, textW));
        p.setFont(uiFont(15));
        p.setPen(tg.textMain);
        const QRect body(x, row.top() + kCommentGap + kCommentLine, textW, h - 2 * kCommentGap - 2 * kCommentLine);
        p.drawText(body, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, c.text);
        p.setFont(uiFont(12));
        p.setPen(tg.textMuted);
        // QRect's bottom() is top + height - 1, so the + 1 puts the time directly below the text,
        // and directly below the name when the text is empty.
        p.drawText(QRect(x, body.bottom() + 1, textW, kCommentLine), Qt::AlignLeft | Qt::AlignVCenter,
                   fenk::moments::momentTime(c.at));
    }
}

void NoteComments::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = commentAt(event->position().toPoint());
    held_ = false;
    if (pressed_ >= 0) hold_.start();
    update();
}

void NoteComments::mouseReleaseEvent(QMouseEvent* event) {
    hold_.stop();
    const int at = commentAt(event->position().toPoint());
    const int pressed = std::exchange(pressed_, -1);
    update();
    // A reply needs press and release on the same row. The test for at < 0 is needed too, since a
    // press and release below the last row are both -1 and would match.
    if (event->button() != Qt::LeftButton || held_ || at < 0 || at != pressed) return;
    emit replyTo(comments_[at]);
}

void NoteComments::contextMenuEvent(QContextMenuEvent* event) {
    askDelete(commentAt(event->pos()));
}

// Takes -1 from commentAt() as "no comment". With no mayDelete set, nothing can be deleted.
void NoteComments::askDelete(int index) {
    if (index < 0 || index >= comments_.size()) return;
    if (mayDelete && mayDelete(comments_[index])) emit deleteAsked(comments_[index]);
}

}  // namespace fenk::ui::feed

#include "moc_note_comments.cpp"

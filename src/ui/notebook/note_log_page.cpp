/*
 * Shows a note's access log, fetched page by page into one painted list. The list holds the state
 * (entries, loading, more, error text) and the page's more() changes it, then calls changed() so
 * that rows and paint follow. The constructor, a click on the last row and scrolling near the end
 * all lead to more(), which drops a call while a request runs or when the log is complete. The
 * time and line formatting are free functions, and the version history uses the time as well.
 */
#include "ui/notebook/note_log_page.h"

#include "im/moments/moments_store.h"
#include "notes/book/note_requests.h"
#include "services/i18n.h"
#include "ui/kit/lifetime.h"
#include "ui/notebook/notebook_env.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/avatar_painter.h"
#include "ui/widgets/common.h"
#include "ui/widgets/glyphs.h"
#include "util/detach.h"

#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace fenk::ui::notebook {

using i18n::t;

namespace {

// Has to match the number of entries the back end sends per page: more() takes a shorter page for
// the last one.
constexpr int kPage = 50;
// The next page loads once less than this is left below the visible part.
constexpr int kLoadAheadPx = 200;

}  // namespace

// Days are compared in local time, not as spans of 24 hours: at 00:10 an entry from 23:50 the
// evening before already shows its date.
QString noteLogTime(qint64 ms) {
    if (ms < 1) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    if (at.date() == QDate::currentDate()) return at.toString(QStringLiteral("HH:mm"));
    if (at.date().year() == QDate::currentDate().year()) return at.toString(QStringLiteral("MM-dd HH:mm"));
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A kind other than "public" and "edit" reads as a view, and paintRow falls back to the eye in the
// same way. The count appears only from 2 up, and for views not at all.
QString noteLogLine(const fenk::notes::NoteLogEntry& e, const QString& name) {
    const QString n = QString::number(e.n);
    QString line;
    if (e.kind == QLatin1String("public"))
        line = e.n > 1 ? t("notePublink.logPublicN", {{"n", n}}) : t("notePublink.logPublic");
    else if (e.kind == QLatin1String("edit"))
        line = e.n > 1 ? t("noteShare.logEditN", {{"name", name}, {"n", n}}) : t("noteShare.logEdit", {{"name", name}});
    else
        line = t("noteShare.logView", {{"name", name}});
    const QString time = noteLogTime(e.at);
    return time.isEmpty() ? line : line + QStringLiteral(" · ") + time;
}

NoteLogList::NoteLogList(QWidget* parent)
    : PaintedList(parent), avatars_(new AvatarPainter([this] { viewport()->update(); }, this)) {}

QString NoteLogList::emptyText() const {
    if (!errorText.isEmpty()) return errorText;
    return loading ? QStringLiteral("…") : t("noteShare.logEmpty");
}

void NoteLogList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Has to come before the entry is read: this row's number equals entries.size(), one past the
    // last entry.
    if (row == moreRow()) {
        if (loading) {
            // A quarter arc: the page is on its way.
            p.setPen(QPen(tg.accent, 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles in sixteenths of a degree: the arc starts at the top and runs 270
            // degrees clockwise.
            p.drawArc(QRect(rect.center().x() - 10, rect.center().y() - 10, 20, 20), 90 * 16, -270 * 16);
        } else {
            if (state.hovered) p.fillRect(rect, tg.fill);
            p.setPen(tg.accent);
            p.drawText(rect, Qt::AlignCenter, t("channels.loadMore"));
        }
        return;
    }
    const auto& e = entries[row];
    const bool isPublic = e.kind == QLatin1String("public");
    const QRect face(rect.left() + 16, rect.center().y() - 18, 36, 36);
    QString name;
    if (isPublic) {
        QColor tint = tg.accent;
        tint.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(face);
        paintGlyph(p, Glyph::globe, QRectF(face).adjusted(8, 8, -8, -8), tg.accent);
    } else {
        name = moments::Moments::I().nameOf(e.user);
        avatars_->paint(p, face, e.user, name, moments::Moments::I().faceOf(e.user));
    }
    const Glyph kind = e.kind == QLatin1String("edit") ? Glyph::pen : isPublic ? Glyph::link : Glyph::eye;
    paintGlyph(p, kind, QRectF(rect.right() - 36, rect.center().y() - 10, 20, 20), tg.textSoft);
    p.setPen(tg.textMain);
    // In a row 400 wide starting at 0, the face ends at 51, so the text starts at 63 and is 399 -
    // 44 - 51 - 12 = 292 wide. That leaves 8 pixels before the glyph at 363.
    const QRect text(face.right() + 12, rect.top(), rect.right() - 44 - face.right() - 12, rect.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(noteLogLine(e, name), Qt::ElideRight, text.width()));
    p.setPen(tg.line);
    p.drawLine(text.left(), rect.bottom(), rect.right(), rect.bottom());
}

void NoteLogList::paintEmpty(QPainter& p, const QRect& rect) {
    const Tg& tg = TgX::tg(this);
    p.setPen(errorText.isEmpty() ? tg.textMuted : tg.textMain);
    p.drawText(rect.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, emptyText());
}

void NoteLogList::scrollContentsBy(int dx, int dy) {
    PaintedList::scrollContentsBy(dx, dy);
    // With a maximum of 1000 this fires from 801 on, and again with every scroll step there,
    // upwards too. The signal is therefore only a hint, and more() has to sort out the repeats.
    if (verticalScrollBar()->maximum() - verticalScrollBar()->value() < kLoadAheadPx) emit nearEnd();
}

NoteLogPage::NoteLogPage(QString noteID, QWidget* parent)
    : Page(t("noteShare.log"), "bg", parent), noteID_(std::move(noteID)), list_(new NoteLogList) {
    setObjectName(QStringLiteral("note-log-page"));
    list_->setObjectName(QStringLiteral("note-log-list"));
    list_->setFrameShape(QFrame::NoFrame);
    bodyLayout()->addWidget(list_);
    connect(list_, &NoteLogList::nearEnd, this, [this] { fenk::detach(more(), "note log"); });
    connect(list_, &PaintedList::activated, this, [this](int row) {
        if (row == list_->moreRow()) fenk::detach(more(), "note log");
    });
    moments::Moments::I().peopleTick.watch(list_, [l = list_](int) { l->viewport()->update(); });
    fenk::detach(more(), "note log");
}

QCoro::Task<> NoteLogPage::more() {
    if (list_->loading || !list_->more) co_return;
    Alive alive(this);
    // Set before the first wait, so a second trigger returns at once and the same page isn't
    // appended twice.
    list_->loading = true;
    list_->changed();
    try {
        // The number of entries held is the offset: with 50 loaded, the next request starts at 50.
        auto loading = fenk::notes::book_requests::noteLog(notebookBiz(), noteID_, int(list_->entries.size()));
        const auto page = co_await std::move(loading);
        if (!alive) co_return;
        QStringList people;
        for (const auto& e : page)
            if (!e.user.isEmpty()) people << e.user;
        if (!people.isEmpty()) moments::Moments::I().ensurePeople(people);
        list_->entries += page;
        // A log of exactly 100 entries ends with a full page, so more stays true until a third
        // request brings an empty one.
        list_->more = page.size() >= kPage;
        list_->errorText.clear();
    } catch (const std::exception& e) {
        // Shown while there are no entries; with entries the last row stays to try again.
        if (alive) list_->errorText = common::errText(e);
    }
    if (!alive) co_return;
    // Reset after success and failure alike, or no further page could load. After a failure more
    // is still true, so the next trigger repeats the request from the same offset.
    list_->loading = false;
    list_->changed();
    emit pageLoaded();
}

}  // namespace fenk::ui::notebook

#include "moc_note_log_page.cpp"

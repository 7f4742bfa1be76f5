/*
 * Paints the music rows itself and reports a picked row through onPick. setTracks replaces the
 * rows and the selection together; row counts, keys and painting then shift by one, because row 0
 * has no track behind it. A pick does not move the radio mark here: the mark follows selected_,
 * which changes when the owner calls setTracks again.
 */
#include "ui/feed/track_list.h"

#include "services/i18n.h"
#include "ui/feed/music_picker_page.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QPainter>

namespace fenk::ui::feed {
namespace {

constexpr int kTrackRow = 60, kNoneRow = 50, kPadH = 16, kRadio = 20;

QString subtitleOf(const fenk::feed::Track& t) {
    QString line = i18n::t("feed.music.cat." + t.category);
    // A track shorter than one second shows its category alone, without a "0:00".
    if (t.dur >= 1) line += QStringLiteral(" · ") + mmss(t.dur);
    return line;
}

}  // namespace

TrackList::TrackList(QWidget* parent) : PaintedList(parent) {
    setObjectName("music-list");
    setFrameShape(QFrame::NoFrame);
    // onPick is read at the moment of the pick, so the owner can set it after construction; while
    // it is empty a pick does nothing.
    connect(this, &PaintedList::activated, this, [this](int row) {
        if (onPick) onPick(row);
    });
    // Colours are looked up while painting, so a theme change needs a repaint and no new layout.
    themes().changed.watch(this, [this](const quint64&) { viewport()->update(); });
}

void TrackList::setTracks(const QList<fenk::feed::Track>& tracks, const std::optional<QString>& selectedID) {
    tracks_ = tracks;
    selected_ = selectedID;
    // Must follow the assignment above, since the number of rows comes from tracks_.
    relayoutRows();
    viewport()->update();
}

int TrackList::rowOfKey(const QString& key) const {
    for (int row = 0; row < rowCount(); ++row)
        if (keyOf(row) == key) return row;
    return -1;
}

QString TrackList::keyOf(int row) const {
    if (row == 0) return QStringLiteral("music-none");
    // value() yields a default Track for a row past the end, so such a row gets a key instead of
    // an out-of-range access.
    return QStringLiteral("music-") + tracks_.value(row - 1).id;
}

int TrackList::rowHeight(int row, int) const {
    return row == 0 ? kNoneRow : kTrackRow;
}

void TrackList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    if (state.hovered || state.pressed) p.fillRect(rect, tg.fill);
    // With no selection, row 0 carries the mark. A selected track that is not among the rows
    // leaves them all unmarked.
    const bool checked = row == 0 ? !selected_ : (selected_ && *selected_ == tracks_[row - 1].id);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF radio(rect.left() + kPadH, rect.center().y() - kRadio / 2.0 + 0.5, kRadio, kRadio);
    const QColor mark = checked ? tg.accent : tg.textMuted;
    p.setPen(QPen(mark, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px pen straddles the outline, so the 1 px inset keeps the ring inside its 20 px box.
    p.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(radio.adjusted(5, 5, -5, -5));
    }
    const int textLeft = int(radio.right()) + 14;
    const QRect textBox(textLeft, rect.top(), rect.right() - textLeft - kPadH, rect.height());
    if (row == 0) {
        p.setFont(uiFont(15));
        p.setPen(tg.textMain);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, i18n::t("feed.music.none"));
        return;
    }
    const fenk::feed::Track& t = tracks_[row - 1];
    const QFont title = uiFont(15), sub = uiFont(12);
    const QFontMetrics tm(title), sm(sub);
    // Centres both lines and their 2 px gap as one block: with line heights of 20 and 16 in a 60
    // px row, the title starts (60 - 38) / 2 = 11 px down.
    const int top = rect.top() + (rect.height() - tm.height() - sm.height() - 2) / 2;
    p.setFont(title);
    p.setPen(tg.textMain);
    p.drawText(QRect(textBox.left(), top, textBox.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(t.title, Qt::ElideRight, textBox.width()));
    p.setFont(sub);
    p.setPen(tg.textMuted);
    p.drawText(QRect(textBox.left(), top + tm.height() + 2, textBox.width(), sm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(subtitleOf(t), Qt::ElideRight, textBox.width()));
}

}  // namespace fenk::ui::feed

#include "moc_track_list.cpp"

/*
 * Paints the saved favorites as rows and works out their texts and heights. The wrapped lines sit
 * in one cache that rowHeight and paintRow share, so height and drawn text agree as long as both
 * are given the same width. Painting also drives the pictures: the first paint of an image row
 * starts its download, and the finished picture repaints the viewport. The row measures are used
 * by rowHeight, estimatedRowHeight and paintRow alike, so a changed gap or line height has to be
 * followed in all three.
 */
#include "ui/favorites/favorites_list.h"
#include "util/detach.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include "imsdk/im_types.h"
#include "media/cached_image.h"
#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/chat/rows/media_sources.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::favorites {

using settings::SettingsIcon;

namespace {

constexpr int kFavPad = 16;
constexpr int kFavLead = 48;
constexpr int kFavTextX = kFavPad + kFavLead + 12;  // 76; dividers start at 72
constexpr int kFavTitleLine = 20;
constexpr int kFavSecondLine = 18;

// The text broken into at most three lines at width, the last one elided.
// Three lines never hold more than a few hundred characters: only the head of
// a long saved text is laid out.
QStringList favoriteTitleLines(const QString& whole, const QFont& font, int width) {
    const QString text = whole.left(512);
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (out.size() < 3) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The third line takes all the remaining text, not just what fits, so that elidedText can
        // tell whether an ellipsis is due. simplified turns line breaks in that rest into spaces.
        if (out.size() == 2) {
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out.isEmpty() ? QStringList{QString()} : out;
}

}  // namespace

SettingsIcon favoriteKindIcon(const QString& kind) {
    static const QHash<QString, SettingsIcon> icons = {
        {"text", SettingsIcon::textLines},   {"link", SettingsIcon::link},
        {"image", SettingsIcon::picture},    {"video", SettingsIcon::videoCamera},
        {"file", SettingsIcon::document},    {"voice", SettingsIcon::microphone},
        {"location", SettingsIcon::mapPin},  {"card", SettingsIcon::person},
        {"article", SettingsIcon::article},
    };
    return icons.value(kind, SettingsIcon::starOutline);
}

// The date is month and day without leading zeros or year: 5 March gives 3/5. It is read from
// createdAt as it stands, with no time zone conversion here.
QString favoriteSecondLine(const api::Favorite& favorite) {
    QStringList parts;
    if (!favorite.from.isEmpty()) parts << favorite.from;
    if (favorite.createdAt) {
        const QDate d = favorite.createdAt->date();
        parts << QString::number(d.month()) + "/" + QString::number(d.day());
    }
    return parts.join(" · ");
}

// Runs while a row is painted, so an exception from reading the saved message ends here as no
// picture and the row shows its icon.
std::optional<QString> favoritePictureUrl(const api::Favorite& favorite) {
    if (favorite.kind != "image" || !favorite.message.is_object() || favorite.message.empty())
        return std::nullopt;
    try {
        const imsdk::ImMessage m(favorite.message);
        return chat::rows::pictureUrl(m, true);
    } catch (...) {
        return std::nullopt;
    }
}

FavoritesList::FavoritesList(QWidget* parent) : PaintedList(parent) {
    setObjectName("favoritesList");
    setFrameShape(QFrame::NoFrame);
    themes().changed.watch(this, [this](const quint64&) { viewport()->update(); });
}

void FavoritesList::setItems(QList<api::Favorite> items) {
    items_ = std::move(items);
    // The lines are keyed by row number, so old ones would appear on the new rows. pictures_ is
    // keyed by URL and stays, which spares downloading again after a search.
    lines_.clear();
    // Pictures load as their rows are first painted, not all at once.
    relayoutRows();
    viewport()->update();
}

void FavoritesList::loadPicture(const QString& url) {
    if (pictures_.contains(url)) return;
    // The empty image goes in before anything can fail or wait. paintRow comes here on each
    // repaint, and the check above then stops a second request; a refused or failed URL is
    // therefore not tried again by this list.
    pictures_.insert(url, QImage());
    const auto safe = media::safeMediaUrl(url);
    if (!safe) return;
    // The values are passed as parameters because those live in the coroutine's frame; captures
    // would die with the lambda at the end of this statement.
    fenk::detach([](QPointer<FavoritesList> self, QString key, QString address) -> QCoro::Task<> {
        try {
            QCoro::Task<QImage> loading = media::cachedUrlImage(address);
            const QImage image = co_await std::move(loading);
            if (!self) co_return;
            self->pictures_.insert(key, image.scaled(96, 96, Qt::KeepAspectRatioByExpanding,
                                                     Qt::SmoothTransformation));
            self->viewport()->update();
        } catch (...) {
            // The image icon stays.
        }
    }(this, url, *safe));
}

const FavoritesList::Lines& FavoritesList::linesOf(int row, int width) const {
    // Lines are kept for one width at a time, so asking for another drops them all. The returned
    // reference points into the hash and may not survive the next call of linesOf.
    if (width != linesWidth_) {
        lines_.clear();
        linesWidth_ = width;
    }
    auto it = lines_.find(row);
    if (it != lines_.end()) return *it;
    const api::Favorite& f = items_[row];
    const QString title =
        f.summary.isEmpty() ? i18n::t("app.me.favoritesPage.fallback") : f.summary;
    Lines lines{favoriteTitleLines(title, uiFont(15), std::max(40, width - kFavTextX - kFavPad)),
                favoriteSecondLine(f)};
    return *lines_.insert(row, std::move(lines));
}

int FavoritesList::rowHeight(int row, int width) const {
    const Lines& l = linesOf(row, width);
    const int text = int(l.title.size()) * kFavTitleLine + (l.second.isEmpty() ? 0 : kFavSecondLine + 2);
    // One title line and a second line make 20 + 20 = 40, so the 48 of the picture wins and the
    // row is 72; three title lines make 60 + 20 = 80, so 104.
    return std::max(kFavLead, text) + 24;
}

// Rounds up characters over characters per line and keeps the result within 1 to 3. At width 400
// the text has 308; with an average character of 8 that is 38 per line, so 100 characters count as
// 3 lines. The second line is judged by the same fields favoriteSecondLine reads.
int FavoritesList::estimatedRowHeight(int row, int width) const {
    static const int charWidth = std::max(1, QFontMetrics(uiFont(15)).averageCharWidth());
    const api::Favorite& f = items_[row];
    const qsizetype chars = f.summary.isEmpty() ? 8 : std::min<qsizetype>(f.summary.size(), 512);
    const int perLine = std::max(1, std::max(40, width - kFavTextX - kFavPad) / charWidth);
    const int lines = int(std::clamp<qsizetype>((chars + perLine - 1) / perLine, 1, 3));
    const bool second = !f.from.isEmpty() || f.createdAt.has_value();
    return std::max(kFavLead, lines * kFavTitleLine + (second ? kFavSecondLine + 2 : 0)) + 24;
}

void FavoritesList::paintRow(QPainter& p, int row, const QRect& rect, RowState state) {
    const Tg& tg = TgX::tg(this);
    const api::Favorite& f = items_[row];
    p.setRenderHint(QPainter::Antialiasing);
    if (state.hovered || state.pressed || state.current) {
        QColor wash = tg.textMain;
        wash.setAlphaF(state.pressed ? 0.09 : 0.05);
        p.fillRect(rect, wash);
    }
    const QRectF lead(rect.left() + kFavPad, rect.top() + 12, kFavLead, kFavLead);
    const auto url = favoritePictureUrl(f);
    if (url) loadPicture(*url);
    const QImage picture = url ? pictures_.value(*url) : QImage();
    if (url && !picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(lead, 6, 6);
        p.save();
        p.setClipPath(clip);
        // Scales the picture to cover the square and centres it, and the clip cuts the rest: 192 x
        // 96 becomes 96 x 48 and loses 24 on each side.
        const QSizeF cover = QSizeF(picture.size()).scaled(lead.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(lead.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
        p.restore();
    } else {
        QColor tint = tg.accent;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(lead);
        const SettingsIcon icon = url ? SettingsIcon::picture : favoriteKindIcon(f.kind);
        settings::paintSettingsIcon(p, icon, lead.adjusted(13, 13, -13, -13), tg.accent);
    }
    const Lines& l = linesOf(row, rect.width());
    int y = rect.top() + 12;
    p.setFont(uiFont(15));
    p.setPen(tg.textMain);
    const int textW = rect.width() - kFavTextX - kFavPad;
    for (const QString& line : l.title) {
        p.drawText(QRect(rect.left() + kFavTextX, y, textW, kFavTitleLine), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += kFavTitleLine;
    }
    if (!l.second.isEmpty()) {
        p.setFont(uiFont(12));
        p.setPen(tg.textMuted);
        p.drawText(QRect(rect.left() + kFavTextX, y + 2, textW, kFavSecondLine), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(l.second, Qt::ElideRight, textW));
    }
    // The last row has no divider. rect.bottom() is the last pixel row itself, so adding 0.5
    // centres the 1 px pen on it and antialiasing does not smear it over two.
    if (row + 1 < rowCount()) {
        p.setPen(QPen(tg.line, 1));
        p.drawLine(QPointF(rect.left() + 72, rect.bottom() + 0.5), QPointF(rect.right(), rect.bottom() + 0.5));
    }
}

}  // namespace fenk::ui::favorites

#include "moc_favorites_list.cpp"

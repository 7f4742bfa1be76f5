/*
 * Draws the embeds of a note as custom text objects of a QTextDocument. The layout asks
 * intrinsicSize() how much room to keep and later calls drawObject() with that rectangle; both
 * read the embed's JSON from the character format and must agree on its measures. Pictures load in
 * the background: painting starts a load and shows a placeholder, and the finished load stores the
 * picture and asks for a repaint.
 */
#include "ui/notes/editor/note_embeds.h"

#include "notes/delta/note_document.h"
#include "ui/notes/editor/note_text_doc.h"
#include "media/cached_image.h"
#include "media/media_rules.h"
#include "util/detach.h"
#include "util/json_safe.h"

#include <QPointer>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QUrl>

namespace fenk::ui::notes {

namespace {

// Serves both as the widest a picture is shown and as the width passed to the loader.
constexpr int kPictureWidth = 360;
constexpr int kCellPadX = 8, kCellPadY = 6, kMinCell = 64, kMaxCell = 240;
constexpr qsizetype kMaxRows = 200, kMaxCols = 30;

// Text that does not parse, or is not an object, gives an empty object instead of an exception.
// Size and drawing then both fall through to the divider.
Json embedOf(const QTextFormat& format) {
    Json embed = Json::parse(format.property(kEmbedProperty).toString().toStdString(), nullptr, false);
    return embed.is_object() ? embed : Json::object();
}

struct TableLayout {
    QList<QStringList> rows;
    QList<int> widths;
    int rowHeight = 0;
};

// The first row sets the number of columns: extra cells in later rows are not drawn and missing
// ones read as empty. A column is its widest text plus 16 of padding, held between 64 and 240, so
// texts of 10, 100 and 300 pixels give 64, 116 and 240.
TableLayout layoutTable(const Json& data, const QFontMetrics& fm) {
    TableLayout t;
    t.rows = fenk::notes::tableRows(data);
    // A table from elsewhere may be huge: draw a bounded part of it.
    if (t.rows.size() > kMaxRows) t.rows = t.rows.mid(0, kMaxRows);
    for (QStringList& row : t.rows)
        if (row.size() > kMaxCols) row = row.mid(0, kMaxCols);
    const int cols = t.rows.isEmpty() ? 0 : int(t.rows.first().size());
    for (int c = 0; c < cols; ++c) {
        int w = kMinCell;
        for (const QStringList& row : t.rows) w = std::max(w, fm.horizontalAdvance(row.value(c)) + 2 * kCellPadX);
        t.widths.append(std::min(w, kMaxCell));
    }
    t.rowHeight = fm.height() + 2 * kCellPadY;
    return t;
}

}  // namespace

QSizeF NoteEmbedPainter::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
        const Json embed = embedOf(format);
        // A document with no set text width falls back to 400.
        const qreal width = std::max<qreal>(40, doc->textWidth() > 0 ? doc->textWidth() - 4 : 400);
        if (embed.contains("table")) {
            const TableLayout t = layoutTable(jsafe::member(embed, "table"), QFontMetrics(doc->defaultFont()));
            int w = 1;
            for (int cw : t.widths) w += cw;
            // Three columns of 64 give 1 + 192 = 193, the extra pixel leaving room for the last
            // cell's right line. The 12 is 6 above and 6 below the grid, matching where
            // drawObject() starts.
            return QSizeF(std::min<qreal>(w, width), t.rowHeight * t.rows.size() + 12);
        }
        // The size does not depend on the picture, so its arrival needs a repaint but no new
        // layout.
        if (embed.contains("image")) return QSizeF(std::min<qreal>(width, kPictureWidth), 200);
        return QSizeF(width, 17);
    }

void NoteEmbedPainter::drawObject(QPainter* p, const QRectF& rect, QTextDocument* doc, int, const QTextFormat& format) {
        const Json embed = embedOf(format);
        const QColor line(0x80, 0x80, 0x80, 0x90);
        // Paired with restore() below, so the clip, font and pen set here do not carry over to the
        // text painted next.
        p->save();
        if (embed.contains("table")) {
            const TableLayout t = layoutTable(jsafe::member(embed, "table"), QFontMetrics(doc->defaultFont()));
            // A table wider than the text gets a narrower rectangle than its columns need; the
            // clip cuts off the rest.
            p->setClipRect(rect);
            p->setFont(doc->defaultFont());
            qreal y = rect.top() + 6;
            for (int r = 0; r < t.rows.size(); ++r, y += t.rowHeight) {
                qreal x = rect.left();
                for (int c = 0; c < t.widths.size(); ++c) {
                    const QRectF cell(x, y, t.widths[c], t.rowHeight);
                    if (r == 0) p->fillRect(cell, QColor(0x80, 0x80, 0x80, 0x40));
                    p->setPen(line);
                    p->drawRect(cell);
                    p->setPen(QPalette().color(QPalette::Text));
                    const QString text = QFontMetrics(doc->defaultFont())
                                             .elidedText(t.rows[r].value(c), Qt::ElideRight, t.widths[c] - 2 * kCellPadX);
                    p->drawText(cell.adjusted(kCellPadX, kCellPadY, -kCellPadX, -kCellPadY),
                                Qt::AlignLeft | Qt::AlignVCenter, text);
                    x += t.widths[c];
                }
            }
        } else if (embed.contains("image")) {
            const QString url = QString::fromStdString(jsafe::text(embed, "image"));
            const QImage picture = pictureOf(url, doc);
            const QRectF box = rect.adjusted(1, 5, -1, -5);
            if (!picture.isNull()) {
                // Fits the picture whole into the box, enlarging small ones. A 360 by 200
                // rectangle leaves a 358 by 190 box, where a 360 by 180 picture becomes 358 by
                // 179.
                const QSizeF fit = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
                p->setRenderHint(QPainter::SmoothPixmapTransform);
                p->drawImage(QRectF(box.topLeft(), fit), picture);
            } else {
                p->setPen(line);
                p->drawRoundedRect(box, 6, 6);
                p->setPen(QPalette().color(QPalette::PlaceholderText));
                p->drawText(rect, Qt::AlignCenter, QStringLiteral("🖼 ") + QUrl(url).host());
            }
        } else {
            p->setPen(QPen(line, 1));
            p->drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
        }
        p->restore();
}

// Runs on each paint of an image, so it never waits: it returns the stored picture or an empty
// one. The mark in loading_ keeps repaints from starting the same load twice.
QImage NoteEmbedPainter::pictureOf(const QString& url, QTextDocument* doc) {
    if (const auto it = pictures_.constFind(url); it != pictures_.constEnd()) return *it;
    if (loading_.contains(url)) return {};
    loading_.insert(url);
    fenk::detach(load(url, doc), "note picture");
    return {};
}

// The painter and the document can both go away during the wait, hence the two guarded pointers. A
// refused address keeps its mark and is not tried again; a failed load drops it, so the next paint
// retries.
QCoro::Task<> NoteEmbedPainter::load(QString url, QTextDocument* doc) {
    QPointer<NoteEmbedPainter> self(this);
    QPointer<QTextDocument> document(doc);
    const auto safe = fenk::media::safeMediaUrl(url);
    if (!safe) co_return;
    QImage picture;
    try {
        picture = co_await fenk::media::cachedUrlImageAt(*safe, kPictureWidth);
    } catch (...) {
    }
    if (!self) co_return;
    loading_.remove(url);
    if (picture.isNull()) co_return;
    // Empties the whole store instead of tracking use. Pictures still in view are requested again
    // when next painted.
    if (pictures_.size() > 64) pictures_.clear();
    pictures_.insert(url, picture);
    if (document) document->documentLayout()->update();
}

void installEmbeds(QTextDocument& doc) {
    // The document owns the painter, so both end together. The handler belongs to the current
    // layout object, so a layout set later would need registering again.
    auto* painter = new NoteEmbedPainter(&doc);
    doc.documentLayout()->registerHandler(kEmbedObjectType, painter);
}

}  // namespace fenk::ui::notes

#include "moc_note_embeds.cpp"

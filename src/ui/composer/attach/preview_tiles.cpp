/*
 * Builds the widgets of the send preview: a square tile that paints its picture or a play mark,
 * and a row with icon, name and size for other files. Both builders return a widget without a
 * parent, which the caller has to place, and report clicks only through the callbacks they are
 * given. Pictures are decoded once, when the tile is made, and painting works from that small
 * copy.
 */
#include "ui/composer/attach/preview_tiles.h"

#include "media/media_rules.h"
#include "services/i18n.h"
#include "ui/composer/tool_button.h"
#include "ui/composer/tool_icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace fenk::ui::preview_tiles {

namespace {

constexpr int kTile = 96;

// A round button over a tile: white glyph on half-transparent black.
class TileCircleButton : public QAbstractButton {
public:
    TileCircleButton(QString icon, QWidget* parent) : QAbstractButton(parent), icon_(std::move(icon)) {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, underMouse() ? 170 : 128));
        p.drawEllipse(rect());
        // Only "close" comes from the shared glyphs; any other name is passed on to paintToolIcon.
        if (icon_ == "close")
            paintGlyph(p, Glyph::close, QRectF(5, 5, 14, 14), Qt::white);
        else
            tool_icons::paintToolIcon(p, icon_, QRectF(5, 5, 14, 14), Qt::white);
    }
private:
    QString icon_;
};

// Decoded at a width of 240 pixels, not at full size.
QImage previewPicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before decoding so that the reader can scale while it reads: 4000 by
    // 3000 becomes 240 by 180. This is the stored size, before the automatic transform, so a photo
    // stored on its side comes out 180 by 240. When the size is unknown, the picture is decoded in
    // full.
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 240)
        reader.setScaledSize(QSize(240, std::max(1, full.height() * 240 / full.width())));
    return reader.read();
}

class PreviewMediaTile : public QWidget {
public:
    PreviewMediaTile(const SendItem& item) : video_(item.kind == SendKind::video) {
        setFixedSize(kTile, kTile);
        // A video's file is not opened here; picture_ stays null, and paintEvent draws the play
        // mark and returns before it looks at the picture.
        if (!video_) picture_ = previewPicture(item.path);
    }
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        // The clip is set before anything is drawn, so that the background and the picture both
        // get rounded corners.
        p.setClipPath(clip);
        if (video_) {
            p.fillRect(rect(), QColor(20, 20, 22));
            const QRectF ring(kTile / 2.0 - 18, kTile / 2.0 - 18, 36, 36);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
            QPainterPath tri;
            // The triangle reaches 5 to the left and 9 to the right of the centre, because its
            // three corners then average out near the middle of the ring.
            tri.moveTo(ring.center() + QPointF(-5, -8));
            tri.lineTo(ring.center() + QPointF(9, 0));
            tri.lineTo(ring.center() + QPointF(-5, 8));
            tri.closeSubpath();
            p.fillPath(tri, Qt::white);
            return;
        }
        // This grey also shows through the transparent parts of a picture.
        p.fillRect(rect(), QColor(224, 224, 228));
        if (picture_.isNull()) {
            // An outlined picture mark for what cannot be decoded.
            const QRectF r(kTile / 2.0 - 18, kTile / 2.0 - 14, 36, 28);
            p.setPen(QPen(QColor(110, 110, 118), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 3, 3);
            p.drawEllipse(QPointF(r.left() + 10, r.top() + 9), 3, 3);
            p.drawPolyline(QPolygonF({r.bottomLeft() + QPointF(3, -3), QPointF(r.left() + 15, r.top() + 14),
                                      QPointF(r.left() + 22, r.top() + 20), QPointF(r.right() - 8, r.top() + 12),
                                      r.bottomRight() + QPointF(-3, -3)}));
            return;
        }
        // The picture covers the whole tile and its overhang is cut off evenly: 240 by 180 scales
        // to 128 by 96, the target starts at x = -16, and 16 pixels are lost on each side.
        const QSize cover = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(),
                           cover.height());
        p.drawImage(target, picture_);
    }
private:
    bool video_;
    QImage picture_;
};

}  // namespace

QWidget* mediaTile(const SendItem& item, int index, std::function<void()> onRemove,
                   std::function<void()> onEdit) {
    auto* tile = new PreviewMediaTile(item);
    tile->setObjectName(QStringLiteral("preview-tile-%1").arg(index));
    auto* remove = new TileCircleButton("close", tile);
    remove->setObjectName(QStringLiteral("preview-remove-%1").arg(index));
    remove->setToolTip(i18n::t("chat.caption.remove"));
    // 96 - 24 - 4 = 68 puts the button 4 pixels from the top right corner; the edit button below
    // uses the same sum for the bottom left.
    remove->move(kTile - 24 - 4, 4);
    // onRemove is connected without a test, so it must be callable. The callback gets no index and
    // has to know its own item.
    QObject::connect(remove, &QAbstractButton::clicked, remove, std::move(onRemove));
    // Videos never get an edit button, and neither do pictures when onEdit is empty.
    if (item.kind == SendKind::image && onEdit) {
        auto* edit = new TileCircleButton("edit", tile);
        edit->setObjectName(QStringLiteral("preview-edit-%1").arg(index));
        edit->setToolTip(i18n::t("common.edit"));
        edit->move(4, kTile - 24 - 4);
        QObject::connect(edit, &QAbstractButton::clicked, edit, std::move(onEdit));
    }
    return tile;
}

QWidget* fileRow(const SendItem& item, int index, std::function<void()> onRemove) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("preview-file-%1").arg(index));
    row->setFixedHeight(56);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    auto* icon = new QLabel;
    icon->setFixedSize(40, 40);
    {
        // The colours are fixed into the pixmap here, so a row keeps the theme it was built with.
        const Tg& tg = TgX::tg(row);
        // 80 pixels at a ratio of 2 give the 40 logical units of the label.
        QPixmap pm(80, 80);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.accent);
        p.drawEllipse(QRectF(0, 0, 40, 40));
        tool_icons::paintToolIcon(p, "file", QRectF(10, 10, 20, 20), tg.onAccent);
        p.end();
        icon->setPixmap(pm);
    }
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new QLabel;
    name->setFont(uiFont(14, 600));
    // With the width ignored, a long name cannot force the row wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The font must be set before this line, as its metrics decide where the name is cut. The cut
    // is made once, at 300 pixels, and does not follow a resize; the tooltip holds the full name.
    name->setText(name->fontMetrics().elidedText(item.name, Qt::ElideRight, 300));
    name->setToolTip(item.name);
    auto* size = new QLabel(media::sizeLabel(item.size));
    size->setProperty("role", "muted");
    size->setFont(uiFont(12));
    lines->addWidget(name);
    lines->addWidget(size);
    auto* remove = new ToolButton("close", i18n::t("chat.caption.remove"), 32);
    // The name follows the same pattern as in mediaTile, so tiles and rows shown together need
    // different indexes to be told apart.
    remove->setObjectName(QStringLiteral("preview-remove-%1").arg(index));
    QObject::connect(remove, &QAbstractButton::clicked, remove, std::move(onRemove));
    line->addWidget(icon);
    // The stretch gives the spare width to the text and keeps the remove button at the right edge.
    line->addLayout(lines, 1);
    line->addWidget(remove);
    return row;
}

}  // namespace fenk::ui::preview_tiles

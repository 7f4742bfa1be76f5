/*
 * Puts content in a panel on the root overlay and gives the opener a Completer for its result.
 * openModal() builds a ModalRoute that covers the overlay and paints backdrop, shadow and panel
 * itself; panel_ only holds the content and marks where to paint. closeModal(), Escape and a press
 * beside the panel all meet in close(), which completes the result once. place() reads the route's
 * own size, so it has to follow the overlay's insert().
 */
#include "ui/kit/modal.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/kit/overlay.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {
namespace {

QMargins paddingOf(ModalKind kind) {
    switch (kind) {
        case ModalKind::Dialog:
            return {24, 22, 24, 16};
        case ModalKind::Sheet:
            return {0, 22, 0, 16};  // room for the grab handle
        case ModalKind::Menu:
            return {6, 6, 6, 6};
    }
    return {};
}

qreal radiusOf(ModalKind kind) {
    return kind == ModalKind::Menu
               ? metrics::kMenuRadius
               : (kind == ModalKind::Sheet ? metrics::kSheetRadius : metrics::kDialogRadius);
}

QPainterPath panelPath(ModalKind kind, const QRectF& r) {
    QPainterPath path;
    const qreal rad = radiusOf(kind);
    // The rectangle is made taller by the radius and then cut back to r. With a radius of 16 and a
    // height of 300 it is built 316 high, and the cut removes the round bottom corners.
    if (kind == ModalKind::Sheet) {
        // Only the top corners are round; the sheet sits on the bottom edge.
        path.addRoundedRect(r.adjusted(0, 0, 0, rad), rad, rad);
        QPainterPath clip;
        clip.addRect(r);
        return path.intersected(clip);
    }
    path.addRoundedRect(r, rad, rad);
    return path;
}

}  // namespace

ModalRoute::ModalRoute(ModalKind kind, QWidget* content, ModalOptions options)
    : kind_(kind), options_(options) {
    setObjectName(kind == ModalKind::Dialog  ? "dialog"
                  : kind == ModalKind::Sheet ? "sheet"
                                             : "menu");
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new QWidget(this);
    panel_->setObjectName("modalPanel");
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(paddingOf(kind));
    layout->setSpacing(0);
    layout->addWidget(content);
}

ModalRoute* ModalRoute::of(const QWidget* view) {
    for (auto* w = view; w; w = w->parentWidget())
        if (auto* m = qobject_cast<ModalRoute*>(const_cast<QWidget*>(w))) return m;
    return nullptr;
}

void ModalRoute::close(std::any result) {
    // The first result wins; a second close, such as from a double click, must not complete the
    // Completer again.
    if (closed_) return;
    closed_ = true;
    // Leave the overlay before completing, so that code awaiting the result finds this modal gone.
    // The overlay deletes with deleteLater(), so result_ is still valid on the next line.
    if (auto* overlay = qobject_cast<Overlay*>(parentWidget())) overlay->remove(this);
    result_.complete(std::move(result));
}

void ModalRoute::resizeEvent(QResizeEvent*) {
    place();
}

void ModalRoute::place() {
    const QSize area = size();
    const QSize hint = panel_->sizeHint();
    QRect r;
    switch (kind_) {
        case ModalKind::Dialog: {
            const int maxW =
                std::min(options_.maxWidth > 0 ? options_.maxWidth : 400, area.width() - 48);
            // The lower bound shrinks with maxW, since std::clamp needs ordered bounds: an overlay
            // 320 wide gives maxW 272 and a dialog of exactly 272.
            const int w = std::clamp(hint.width(), std::min(300, maxW), maxW);
            // Wrapped text gets taller as it gets narrower, so the height is asked for only once
            // the width is fixed.
            const int hfw = panel_->hasHeightForWidth() ? panel_->heightForWidth(w) : -1;
            const int h = std::min(hfw > 0 ? hfw : hint.height(), area.height() - 48);
            r = QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
            break;
        }
        case ModalKind::Sheet: {
            const int w = std::min(options_.maxWidth > 0 ? options_.maxWidth : 560, area.width());
            const int hfw = panel_->hasHeightForWidth() ? panel_->heightForWidth(w) : -1;
            const int h = std::min(hfw > 0 ? hfw : hint.height(), area.height() * 9 / 10);
            r = QRect((area.width() - w) / 2, area.height() - h, w, h);
            break;
        }
        case ModalKind::Menu: {
            const int w = std::clamp(hint.width(), 160, std::max(160, area.width() - 16));
            const int h = std::min(hint.height(), area.height() - 16);
            // Pushes the menu back inside with a gap of 8: at anchor x 350, a menu 200 wide in an
            // overlay 400 wide lands at 192.
            const int x = std::clamp(options_.anchor.x(), 8, std::max(8, area.width() - w - 8));
            const int y = std::clamp(options_.anchor.y(), 8, std::max(8, area.height() - h - 8));
            r = QRect(x, y, w, h);
            break;
        }
    }
    panel_->setGeometry(r);
    // The route paints the panel's background and shadow, so moving panel_ alone would leave them
    // at the old place.
    update();
}

void ModalRoute::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    const bool dark = themes().brightness() == Brightness::Dark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind_ != ModalKind::Menu) p.fillRect(rect(), QColor(0, 0, 0, dark ? 150 : 92));

    const QRectF r = panel_->geometry();
    // A soft shadow: a few widening, fading outlines under the panel.
    p.setPen(Qt::NoPen);
    const int layers = kind_ == ModalKind::Menu ? 6 : 10;
    // Widest and faintest first; the overlaps add up towards the panel. For a light menu, alpha
    // goes from 7 * 1 / 6 = 1 at i = 6 to 7 at i = 1. The + 2 shifts the shadow down.
    for (int i = layers; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, (dark ? 14 : 7) * (layers - i + 1) / layers));
        p.drawPath(panelPath(kind_, r.adjusted(-i, -i + 2, i, i + 2)));
    }
    p.setBrush(tg.bg);
    if (kind_ == ModalKind::Menu) p.setPen(QPen(tg.line, 1));
    p.drawPath(panelPath(kind_, r));
    if (kind_ == ModalKind::Sheet) {
        QColor handle = tg.textMuted;
        handle.setAlphaF(0.35);
        p.setPen(Qt::NoPen);
        p.setBrush(handle);
        p.drawRoundedRect(QRectF(r.center().x() - 18, r.top() + 8, 36, 4), 2, 2);
    }
}

void ModalRoute::mousePressEvent(QMouseEvent* e) {
    // Presses on empty parts of the panel bubble up to here as well, hence the geometry test.
    if (!panel_->geometry().contains(e->position().toPoint()) && options_.dismissible) dismiss();
}

void ModalRoute::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (options_.dismissible) dismiss();
        return;  // Escape never reaches the page below
    }
    QWidget::keyPressEvent(e);
}

Completer<std::any> openModal(const QWidget* context, ModalKind kind, QWidget* content,
                              ModalOptions options) {
    auto* overlay = Overlay::of(context);
    if (!overlay) {
        // Ownership of content passes to this function even on failure, and the completed result
        // keeps an awaiting caller from hanging.
        delete content;
        Completer<std::any> none;
        none.complete(std::any{});
        return none;
    }
    auto* route = new ModalRoute(kind, content, options);
    overlay->insert(route, Overlay::Layer::Modal);
    route->place();
    return route->result();
}

void closeModal(const QWidget* view, std::any result) {
    if (auto* m = ModalRoute::of(view)) m->close(std::move(result));
}

}  // namespace fenk::ui

#include "moc_modal.cpp"

/*
 * Paints settings rows and tiles by hand and stacks finished rows into lists. One layout pass,
 * layoutParts, derives a row's rectangles from its current size, texts and badge; painting, badge
 * placement and shownValue each call it afresh, so no rectangle is cached. Setters that affect the
 * look store the new state and ask for a repaint. Rows, tiles and badges look colours up while
 * painting, so a plain update handles a theme change; the footnote has its colour fixed in a style
 * sheet, which must be rebuilt instead.
 */
#include "ui/settings/settings_rows.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/glyphs.h"

namespace fenk::ui::settings {
namespace {

constexpr int kMeRowPadL = 16;
constexpr int kMeRowPadR = 12;
constexpr int kMeRowIcon = 22;
constexpr int kMeRowIconGap = 14;
constexpr int kMeRowChevron = 16;
constexpr int kMeRowGap = 6;

// A radius of 0 fills the whole widget and leaves the painter's pen and brush alone; a positive
// radius changes both, so callers must set their own afterwards.
void paintMeRowHover(QPainter& p, const QWidget* w, bool on, qreal radius = 0) {
    if (!on) return;
    QColor c = TgX::tg(w).textMain;
    c.setAlphaF(0.06);
    if (radius <= 0) {
        p.fillRect(w->rect(), c);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(w->rect()), radius, radius);
}

}  // namespace

// Result of one layout pass, in the row's own coordinates. The sub, value and badge rectangles
// stay null when that part is absent.
struct MeRow::Geometry {
    QRect icon, title, sub, value, badge, chevron;
    QString shownValue;
};

MeRow::MeRow(const QString& key, SettingsIcon icon, const QString& title, MeRowParts parts,
             std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent),
      icon_(icon),
      title_(title),
      sub_(parts.sub),
      value_(parts.value),
      color_(parts.color),
      danger_(parts.danger),
      onTap_(std::move(onTap)) {
    setObjectName(key);
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // repainted on entering and leaving
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row has no final size yet, so this placement is provisional; resizeEvent places the
    // badge again.
    setBadge(parts.badge);
    // The handler reads onTap_ at click time, so setOnTap can swap or clear the action without
    // reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void MeRow::setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }

void MeRow::setTitle(const QString& title) {
    title_ = title;
    setText(title);
    update();
}

void MeRow::setSub(const QString& sub) {
    // sizeHint depends only on whether sub is empty (52 or 64 px high), so replacing one text with
    // another needs no new layout.
    const bool heightChanges = sub.isEmpty() != sub_.isEmpty();
    sub_ = sub;
    if (heightChanges) updateGeometry();
    update();
}

void MeRow::setValue(const QString& value) {
    value_ = value;
    if (badge_) badge_->setGeometry(layoutParts().badge);
    update();
}

void MeRow::setBadge(QWidget* badge) {
    // Passing the current badge again must stop here, or the delete below would destroy the very
    // view being set.
    if (badge_ == badge) return;
    delete badge_;
    badge_ = badge;
    if (badge_) {
        badge_->setParent(this);
        // Clicks on the badge then fall through to the row.
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge_->setGeometry(layoutParts().badge);
        badge_->show();
    }
    update();
}

void MeRow::setIconColor(const QColor& color) {
    color_ = color;
    update();
}

QSize MeRow::sizeHint() const { return {320, sub_.isEmpty() ? 52 : 64}; }

// Works inwards from the right edge, each part moving the limit for the next, and the title gets
// what is left. With a width of 320, a 20 px badge and a full 120 px value, the chevron starts at
// 292, the badge at 268 and the value at 142; the text runs from 52 to 134, 82 px.
MeRow::Geometry MeRow::layoutParts() const {
    Geometry g;
    const int h = height();
    g.icon = QRect(kMeRowPadL, (h - kMeRowIcon) / 2, kMeRowIcon, kMeRowIcon);
    int right = width() - kMeRowPadR;
    g.chevron = QRect(right - kMeRowChevron, (h - kMeRowChevron) / 2, kMeRowChevron, kMeRowChevron);
    right = g.chevron.left() - 4;
    if (badge_) {
        const QSize bs = badge_->sizeHint();
        g.badge = QRect(right - bs.width(), (h - bs.height()) / 2, bs.width(), bs.height());
        right = g.badge.left() - kMeRowGap;
    }
    if (!value_.isEmpty()) {
        const QFontMetrics fm(uiFont(14));
        g.shownValue = fm.elidedText(value_, Qt::ElideRight, kValueMaxWidth);
        const int w = std::min(kValueMaxWidth, fm.horizontalAdvance(g.shownValue));
        g.value = QRect(right - w, 0, w, h);
        right = g.value.left() - 8;
    }
    // QRect::right() is the last pixel inside the rectangle, hence the + 1.
    const int x = g.icon.right() + 1 + kMeRowIconGap;
    // A narrow row can run out of room: at 160 px with a 120 px value and no badge, right is 0 and
    // x is 52, so the width is held at 0 instead of -52.
    const int textW = std::max(0, right - x);
    if (sub_.isEmpty()) {
        g.title = QRect(x, 0, textW, h);
    } else {
        // The two lines touch and are centred as a block: in a 64 px row the title spans 11 to 33
        // and the sub 33 to 53.
        g.title = QRect(x, h / 2 - 21, textW, 22);
        g.sub = QRect(x, h / 2 + 1, textW, 20);
    }
    return g;
}

QString MeRow::shownValue() const { return layoutParts().shownValue; }

void MeRow::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (badge_) badge_->setGeometry(layoutParts().badge);
}

void MeRow::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    const Geometry g = layoutParts();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMeRowHover(p, this, (underMouse() || isDown()) && isEnabled());
    // An explicit tint wins over the danger colour for the icon; the title ignores the tint.
    paintSettingsIcon(p, icon_, g.icon,
                      color_.isValid() ? color_ : danger_ ? tg.danger : tg.textSoft);
    p.setFont(uiFont(15));
    p.setPen(danger_ ? tg.danger : tg.textMain);
    p.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(title_, Qt::ElideRight, g.title.width()));
    if (!sub_.isEmpty()) {
        p.setFont(uiFont(13));
        p.setPen(tg.textMuted);
        p.drawText(g.sub, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(sub_, Qt::ElideRight, g.sub.width()));
    }
    if (!g.shownValue.isEmpty()) {
        p.setFont(uiFont(14));
        p.setPen(tg.textMuted);
        p.drawText(g.value, Qt::AlignRight | Qt::AlignVCenter, g.shownValue);
    }
    paintGlyph(p, Glyph::chevron, g.chevron, tg.textMuted);
}

namespace {

class MeCountBadgeView : public QWidget {
public:
    MeCountBadgeView(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setObjectName("rowBadge");
        setAccessibleName(text);
        themes().changed.watch(this, [this](const quint64&) { update(); });
    }
    QSize sizeHint() const override {
        // Adds 6 px of padding on each side, and the minimum of 20 keeps short counts round: 7 px
        // of text gives 20, 20 px gives 32.
        const int w = QFontMetrics(uiFont(12, 600)).horizontalAdvance(text_) + 12;
        return {std::max(20, w), 20};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tg.badge);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(uiFont(12, 600));
        p.setPen(tg.onBadge);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

}  // namespace

QWidget* meCountBadge(const QString& text, QWidget* parent) {
    return new MeCountBadgeView(text, parent);
}

MeTile::MeTile(const QString& key, SettingsIcon icon, const QString& label,
               std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    setObjectName(key);
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (onTap) connect(this, &QAbstractButton::clicked, this, std::move(onTap));
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void MeTile::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 72 x 72 the square spans 14 to 58 across and 4 to 48 down, the icon gets 24 px
    // inside it, and the label fills the last 18 px from 54.
    const QRectF square((width() - 44) / 2.0, 4, 44, 44);
    QColor tint = tg.accent;
    tint.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(square, 12, 12);
    if ((underMouse() || isDown()) && isEnabled()) {
        // The ripple keeps the square's corners.
        QColor wash = tg.accent;
        wash.setAlphaF(isDown() ? 0.16 : 0.08);
        p.setBrush(wash);
        p.drawRoundedRect(square, 12, 12);
    }
    paintSettingsIcon(p, icon_, square.adjusted(10, 10, -10, -10), tg.accent);
    p.setFont(uiFont(12));
    p.setPen(tg.textMain);
    const QRect labelBox(0, int(square.bottom()) + 6, width(), 18);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4));
}

MeFoot::MeFoot(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setObjectName("meFoot");
    setWordWrap(true);
    setFont(uiFont(12));
    setContentsMargins(16, 8, 16, 8);
    recolour();
    themes().changed.watch(this, [this](const quint64&) { recolour(); });
}

void MeFoot::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // Colours are looked up for this widget, so a new parent calls for a new lookup. Reacting to
    // other changes would be risky: setStyleSheet itself triggers a style change event and would
    // re-enter here.
    if (event->type() == QEvent::ParentChange) recolour();
}

void MeFoot::recolour() {
    // A style sheet: the application's sheet would override a palette.
    setStyleSheet("color: " + TgX::tg(this).textMuted.name() + "; font-size: 12px;");
}

QWidget* meRowGroup(const QList<QWidget*>& rows, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        // The line goes before each row but the first, so three rows get two lines and a single
        // row none.
        if (i > 0) {
            auto* line = new QFrame;
            line->setProperty("role", "divider");
            col->addWidget(line);
        }
        col->addWidget(rows[i]);
    }
    return group;
}

}  // namespace fenk::ui::settings

#include "moc_settings_rows.cpp"

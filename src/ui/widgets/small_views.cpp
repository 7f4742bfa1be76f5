/*
 * Builds small themed widgets that set themselves up wholly in their constructors. Theme colours
 * are read once there, except the background of BarTabs, which is read at each paint.
 */
#include "ui/widgets/small_views.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui {

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : QLabel(title, parent) {
    setObjectName("sectionHeader");
    setFont(uiFont(14, 600));
    setContentsMargins(16, 16, 16, 6);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TgX::tg(this).accent);
    setPalette(pal);
    setStyleSheet(QString("color: %1;").arg(TgX::tg(this).accent.name()));
}

BarButton::BarButton(const QString& label, std::function<void()> onPressed, QWidget* parent,
                     QColor color)
    : QPushButton(label, parent) {
    setObjectName("barButton");
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(uiFont(16, 500));
    // An empty function makes the button a disabled label; nothing is connected below in that
    // case.
    setEnabled(bool(onPressed));
    if (!onPressed) color.setAlphaF(0.45);
    // The colour needs its alpha in the style sheet, which a plain name() would drop: dimmed white
    // becomes #73ffffff.
    setStyleSheet(QString("QPushButton { color: %1; background: transparent; border: none;"
                          " padding: 6px 12px; }")
                      .arg(color.name(QColor::HexArgb)));
    if (onPressed) connect(this, &QPushButton::clicked, this, [onPressed] { onPressed(); });
}

BarTabs::BarTabs(QTabBar* tabs, QWidget* parent) : QWidget(parent), tabs_(tabs) {
    setObjectName("barTabs");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the tab bar a child of this widget, so it is deleted along with it.
    layout->addWidget(tabs_);
    const Tg& tg = TgX::tg(this);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(true);
    // Unselected tabs carry a transparent border of the same 2 px, so selecting one changes no
    // heights.
    tabs_->setStyleSheet(
        QString("QTabBar { background: %1; }"
                "QTabBar::tab { background: transparent; color: %2; padding: 10px 14px;"
                " border: none; border-bottom: 2px solid transparent; border-radius: 2px; }"
                "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }")
            .arg(tg.bg.name(), tg.textMuted.name(), tg.accent.name()));
}

void BarTabs::paintEvent(QPaintEvent*) {
    // Covers whatever area the tab bar leaves free in the same bg.
    QPainter(this).fillRect(rect(), TgX::tg(this).bg);
}

UidText::UidText(qint64 uid, bool pretty, QFont font, QColor color, QWidget* parent)
    : QWidget(parent) {
    setObjectName("uidText");
    setAttribute(Qt::WA_TransparentForMouseEvents);  // the cursor is what lies beneath
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const Tg& tg = TgX::tg(this);
    // A default-constructed font stands for "not given", so passing one equal to the application's
    // default also yields size 14.
    if (font == QFont()) font = uiFont(14);
    auto* text = new QLabel("UID " + QString::number(uid), this);
    text->setObjectName("uidNumber");
    QColor shown = color.isValid() ? color : tg.textSoft;
    // Overrides the caller's colour and the font's weight, but keeps its family and size.
    if (pretty) {
        font.setWeight(QFont::DemiBold);
        shown = tg.danger;
    }
    text->setFont(font);
    text->setStyleSheet(QString("color: %1;").arg(shown.name()));
    layout->addWidget(text, 0, Qt::AlignVCenter);
    if (pretty) {
        auto* badge = new QLabel(i18n::t("components.uidText.badge"), this);
        badge->setObjectName("uidBadge");
        badge->setFont(uiFont(11, 600));
        badge->setStyleSheet(
            QString("color: white; background: %1; border-radius: 4px; padding: 1px 5px;")
                .arg(tg.danger.name()));
        layout->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so number and badge stay together at the left.
    layout->addStretch();
}

}  // namespace fenk::ui

#include "moc_small_views.cpp"

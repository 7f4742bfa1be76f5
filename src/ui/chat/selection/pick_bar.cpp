/*
 * Shows how many messages are picked and passes button clicks on as signals. It holds no selection
 * itself: the owner reports each change through setCount(), which also switches the buttons and
 * their colours.
 */
#include "ui/chat/selection/pick_bar.h"

#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace fenk::ui::chat::selection {

namespace {

QPushButton* pickBarButton(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("variant", "text");
    b->setFont(uiFont(15));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    return b;
}

}  // namespace

PickBar::PickBar(QWidget* parent) : QWidget(parent) {
    setObjectName("pickBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    auto* cancel = pickBarButton(i18n::t("common.cancel"), "pick-cancel", this);
    count_ = new QLabel(this);
    count_->setObjectName("pick-count");
    count_->setAlignment(Qt::AlignCenter);
    count_->setFont(uiFont(14));
    addNote_ = pickBarButton(i18n::t("noteShare.addToNote"), "pick-add-note", this);
    delete_ = pickBarButton(i18n::t("common.delete"), "pick-delete", this);
    row->addWidget(cancel);
    row->addWidget(count_, 1);
    row->addWidget(addNote_);
    row->addWidget(delete_);
    connect(cancel, &QPushButton::clicked, this, &PickBar::cancelRequested);
    connect(addNote_, &QPushButton::clicked, this, &PickBar::addNoteRequested);
    connect(delete_, &QPushButton::clicked, this, &PickBar::deleteRequested);
    // Must come after the label and buttons exist, since it uses all three; it starts the bar with
    // both actions off.
    setCount(0);
}

void PickBar::setCount(int n) {
    count_->setText(i18n::t("chat.picked", {{"n", n}}));
    addNote_->setEnabled(n > 0);
    delete_->setEnabled(n > 0);
    // Runs after setEnabled because the delete button's colour depends on whether it is enabled.
    applyColors();
}

void PickBar::setAddNoteShown(bool shown) {
    addNote_->setVisible(shown);
}

// These colours are read at each paint, so a repaint is enough to follow the theme, unlike those
// fixed in style sheets by applyColors().
void PickBar::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.fillRect(rect(), tg.bg);
    p.fillRect(QRect(0, 0, width(), 1), tg.line);
}

// Takes up a theme that changed while the bar was hidden.
void PickBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyColors();
}

void PickBar::applyColors() {
    const Tg& tg = TgX::tg(this);
    count_->setStyleSheet(QString("color: %1;").arg(tg.textMuted.name()));
    // A style sheet colour for QPushButton also holds in the disabled state, so the muted colour
    // has to be chosen explicitly or a disabled button would still look active.
    const QColor danger = delete_->isEnabled() ? tg.danger : tg.textMuted;
    delete_->setStyleSheet(QString("QPushButton { color: %1; }").arg(danger.name()));
}

}  // namespace fenk::ui::chat::selection

#include "moc_pick_bar.cpp"

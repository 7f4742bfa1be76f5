/*
 * Draws a settings row as one custom-painted button and supplies the group and footnote that go
 * around such rows. Child labels and the icon show the content, while paintEvent() fills the
 * background and the hover tint behind them. The constructor builds the parts and then calls
 * recolour(), which runs again when the brightness changes. The subtitle and trailing labels stay
 * null when absent, so later code must test them before use.
 */
#include "ui/me/me_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::me {

namespace {

QLabel* meRowLabel(const QString& text, qreal px) {
    auto* label = new QLabel(text);
    label->setFont(uiFont(px));
    // Lets clicks and hover pass through the label to the row, which is the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

// Passes a null subtitle, which the other constructor takes as no second line.
MeRow::MeRow(const QString& key, MeGlyph glyph, const QString& title, Look look, QWidget* parent)
    : MeRow(key, glyph, title, QString(), std::move(look), parent) {}

MeRow::MeRow(const QString& key, MeGlyph glyph, const QString& title, const QString& subtitle,
             Look look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(14);
    icon_ = new MeIcon(glyph, 22);
    row->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = meRowLabel(title, 15);
    title_->setObjectName("rowTitle");
    texts->addWidget(title_);
    // Tests for null, not empty: an empty but non-null subtitle still gets a label and the taller
    // size hint.
    if (!subtitle.isNull()) {
        subtitle_ = meRowLabel(subtitle, 13);
        subtitle_->setObjectName("rowSubtitle");
        texts->addWidget(subtitle_);
    }
    row->addLayout(texts, 1);
    // Made even without text, so that setValue() and value() need no check.
    value_ = meRowLabel(QString(), 14);
    value_->setObjectName("rowValue");
    row->addWidget(value_);
    // Reads look_, because the look parameter has been moved from by now.
    if (!look_.trailing.isEmpty()) {
        trailing_ = meRowLabel(look_.trailing, 14);
        row->addWidget(trailing_);
    }
    if (look_.chevron) {
        auto* chevron = meRowLabel(QStringLiteral("›"), 20);
        chevron->setObjectName("chevron");
        row->addWidget(chevron);
    }
    recolour();
    themes().brightnessValue().watch(this, [this](const Brightness&) { recolour(); });
}

void MeRow::recolour() {
    const Tg& tg = TgX::tg(this);
    const QString main = (look_.danger ? tg.danger : tg.textMain).name();
    title_->setStyleSheet("color: " + main + ";");
    icon_->setColour(look_.danger ? tg.danger : tg.textSoft);
    value_->setStyleSheet("color: " + tg.textMuted.name() + ";");
    if (subtitle_) subtitle_->setStyleSheet("color: " + tg.textMuted.name() + ";");
    if (trailing_) trailing_->setStyleSheet("color: " + tg.danger.name() + ";");
    // The chevron has no member, so it is found by the object name given in the constructor; the
    // two names must match.
    for (auto* chevron : findChildren<QLabel*>("chevron"))
        chevron->setStyleSheet("color: " + tg.textMuted.name() + ";");
}

void MeRow::setValue(const QString& value) { value_->setText(value); }
QString MeRow::value() const { return value_->text(); }
QString MeRow::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

QSize MeRow::sizeHint() const { return {320, subtitle_ ? 64 : 52}; }

void MeRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Tg& tg = TgX::tg(this);
    p.fillRect(rect(), tg.bg);
    if (underMouse() && isEnabled()) {
        QColor hover = tg.textMain;
        hover.setAlphaF(0.05);
        p.fillRect(rect(), hover);
    }
}

QWidget* meGroup(const QList<QWidget*>& rows, QWidget* parent) {
    auto* group = new QWidget(parent);
    auto* col = new QVBoxLayout(group);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Lines go between rows only: three rows get two lines, a single row none.
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* line = new QFrame;
            line->setProperty("role", "divider");
            col->addWidget(line);
        }
        col->addWidget(rows[i]);
    }
    return group;
}

QLabel* meFootnote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName("footnote");
    label->setWordWrap(true);
    label->setProperty("role", "muted");
    label->setContentsMargins(16, 8, 16, 8);
    return label;
}

}  // namespace fenk::ui::me

#include "moc_me_row.cpp"

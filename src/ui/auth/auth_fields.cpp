/*
 * Builds the input widgets of the sign-in forms on top of the Qt line edit and combo box. The
 * password and code fields place a child button over their right end by hand on each resize and
 * reserve text margins so that typed text stays clear of it. The phone field joins an area-code
 * box and a number field and paints one underline for both, following the focus of the number
 * field through an event filter.
 */
#include "ui/auth/auth_fields.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "services/account.h"
#include "services/i18n.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_controller.h"

namespace fenk::ui::auth {
namespace {

// The eye of a password field: open while the text is shown, struck through otherwise.
class EyeButton : public QToolButton {
public:
    explicit EyeButton(QWidget* parent) : QToolButton(parent) {
        setObjectName("eyeButton");
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // Clicking the eye leaves the keyboard focus in the password field.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const Tg& tg = TgX::tg(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        QPen pen(underMouse() ? tg.textMain : tg.textMuted, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        QPainterPath eye;
        eye.moveTo(c.x() - 9, c.y());
        // Each curve passes halfway to its control point, so the lids rise and fall 4.5 pixels
        // from the centre.
        eye.quadTo(c.x(), c.y() - 9, c.x() + 9, c.y());
        eye.quadTo(c.x(), c.y() + 9, c.x() - 9, c.y());
        p.drawPath(eye);
        p.drawEllipse(c, 2.6, 2.6);
        if (!isChecked()) p.drawLine(QPointF(c.x() - 8, c.y() + 7), QPointF(c.x() + 8, c.y() - 7));
    }
};

}  // namespace

QLineEdit* textField(const QString& name, const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(label);
    // The placeholder vanishes once text is typed; the accessible name keeps the label available.
    field->setAccessibleName(label);
    field->setMinimumHeight(44);
    return field;
}

PasswordField::PasswordField(const QString& name, const QString& label, bool eye, QWidget* parent)
    : QLineEdit(parent) {
    setObjectName(name);
    setPlaceholderText(label);
    setAccessibleName(label);
    setMinimumHeight(44);
    setEchoMode(QLineEdit::Password);
    if (eye) {
        eye_ = new EyeButton(this);
        connect(eye_, &QToolButton::toggled, this, [this](bool on) { setShown(on); });
        // Room for the 34 pixel eye plus a gap of 2.
        setTextMargins(0, 0, 36, 0);
    }
}

void PasswordField::setShown(bool shown) {
    setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // Called from code, this brings the eye into line; setChecked then emits toggled, which calls
    // setShown again with the same value. The comparison ends that loop at the second call.
    if (eye_ && eye_->isChecked() != shown) eye_->setChecked(shown);
}

void PasswordField::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    if (eye_) eye_->move(width() - eye_->width(), (height() - eye_->height()) / 2);
}

CodeField::CodeField(const QString& name, SendCode send, bool autoStart, QWidget* parent)
    : QLineEdit(parent), button_(new CodeButton(std::move(send), autoStart, this)) {
    setObjectName(name);
    setPlaceholderText(i18n::t("register.code"));
    setAccessibleName(placeholderText());
    setMinimumHeight(44);
    setMaxLength(6);
    // Only a hint to on-screen keyboards: letters typed on a hardware keyboard are still accepted.
    setInputMethodHints(Qt::ImhDigitsOnly);
    // A first guess, replaced by the button's real width in resizeEvent.
    setTextMargins(0, 0, 130, 0);
}

void CodeField::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    const QSize hint = button_->sizeHint();
    // At least 96 wide: for a hint of 80 in a field of 320, the button starts at x 224 and the
    // text margin becomes 102.
    const int w = std::max(hint.width(), 96);
    button_->setGeometry(width() - w, (height() - 34) / 2 - 1, w, 34);
    setTextMargins(0, 0, w + 6, 0);
}

AreaCodeBox::AreaCodeBox(QWidget* parent) : QComboBox(parent) {
    setObjectName("areaCode");
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    for (const auto& [code, region] : account::areaCodes())
        addItem(code + ' ' + region, code);
    view()->setMinimumWidth(220);
}

void AreaCodeBox::setCode(const QString& code) {
    const int i = findData(code);
    // An unknown code leaves the current choice as it is.
    if (i >= 0) setCurrentIndex(i);
}

QSize AreaCodeBox::sizeHint() const {
    const QFontMetrics fm(uiFont(16, 500));
    // Measured in the font paintEvent uses. The width does not depend on the chosen code, so the
    // number field beside it keeps its place when the choice changes.
    return {fm.horizontalAdvance(QStringLiteral("+971")) + 26, 44};
}

void AreaCodeBox::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(uiFont(16, 500));
    p.setPen(tg.accent);
    const QRect text = rect().adjusted(0, 0, -14, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, code());
    // The arrow spans 11 to 3 pixels from the right edge, inside the 14 kept free of text.
    const QPointF tip(width() - 7, height() / 2.0 + 2);
    QPen pen(tg.textMuted, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(tip + QPointF(-4, -3), tip);
    p.drawLine(tip, tip + QPointF(4, -3));
}

PhoneField::PhoneField(const QString& areaCode, std::function<void(QString)> onArea,
                       QWidget* parent)
    : QWidget(parent) {
    setObjectName("phoneField");
    area_ = new AreaCodeBox;
    area_->setCode(areaCode);
    // activated fires only for a choice by the user, so setAreaCode called by the page does not
    // come back through onArea.
    connect(area_, &QComboBox::activated, this, [this, onArea = std::move(onArea)](int) {
        if (onArea) onArea(area_->code());
    });
    number_ = textField("phone", i18n::t("register.phone"));
    number_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // The row draws one underline under both parts.
    number_->setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus { border: none; padding: 8px 2px; }"));
    // Focus events go to the inner field and not to this widget, whose underline depends on them.
    number_->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    // The 2 pixels at the bottom fit the thicker, focused underline, which the children would
    // otherwise cover.
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(10);
    row->addWidget(area_);
    row->addWidget(number_, 1);
    connect(number_, &QLineEdit::textChanged, this, [this] { update(); });
    themes().changed.watch(this, [this](const quint64&) { update(); });
}

void PhoneField::paintEvent(QPaintEvent*) {
    const Tg& tg = TgX::tg(this);
    QPainter p(this);
    const bool focused = number_->hasFocus();
    const int h = focused ? 2 : 1;
    p.fillRect(QRect(0, height() - h, width(), h), focused ? tg.accent : tg.line);
}

}  // namespace fenk::ui::auth

namespace fenk::ui::auth {

bool PhoneField::eventFilter(QObject* watched, QEvent* event) {
    // Only schedules a repaint; paintEvent reads the focus itself. The event is passed on, so the
    // field still handles it.
    if (watched == number_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

}  // namespace fenk::ui::auth

#include "moc_auth_fields.cpp"

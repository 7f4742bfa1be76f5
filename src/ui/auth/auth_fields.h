#pragma once
// The text fields of the sign-in pages: a plain labelled field, a password
// field with an eye button, the code field with its code button and the phone
// field with its area-code picker.
#include <QComboBox>
#include <QLineEdit>

#include "ui/auth/code_button.h"

class QToolButton;

namespace fenk::ui::auth {

// A field labelled by its placeholder; name is its object name.
QLineEdit* textField(const QString& name, const QString& label, QWidget* parent = nullptr);

// Hidden text with an eye button that shows it in clear (when eye is true).
class PasswordField : public QLineEdit {
    Q_OBJECT
public:
    PasswordField(const QString& name, const QString& label, bool eye, QWidget* parent = nullptr);
    bool shown() const { return echoMode() == QLineEdit::Normal; }
    void setShown(bool shown);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QToolButton* eye_ = nullptr;
};

// A verification code (at most 6 characters) with its code button at the end.
class CodeField : public QLineEdit {
    Q_OBJECT
public:
    CodeField(const QString& name, SendCode send, bool autoStart, QWidget* parent = nullptr);
    CodeButton* button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    CodeButton* button_;
};

// The area-code drop-down: its closed face shows only the chosen code.
class AreaCodeBox : public QComboBox {
    Q_OBJECT
public:
    explicit AreaCodeBox(QWidget* parent = nullptr);
    QString code() const { return currentData().toString(); }
    void setCode(const QString& code);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// Area code and number on one underlined row; the page keeps the area code.
class PhoneField : public QWidget {
    Q_OBJECT
public:
    PhoneField(const QString& areaCode, std::function<void(QString)> onArea,
               QWidget* parent = nullptr);
    QLineEdit* number() const { return number_; }
    AreaCodeBox* area() const { return area_; }
    void setAreaCode(const QString& code) { area_->setCode(code); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AreaCodeBox* area_;
    QLineEdit* number_;
};

}  // namespace fenk::ui::auth

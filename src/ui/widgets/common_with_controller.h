#pragma once
// A view that owns a text controller for as long as it lives: dialogs that
// keep their own input (image editor text, PIN question, corrections) build
// their fields around it, so the controller dies exactly with the dialog.
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTextEdit;
class QPlainTextEdit;

namespace fenk::common {

// The text of an input, apart from the field that shows it.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), text_(std::move(text)) {}

    QString text() const { return text_; }
    void setText(const QString& text);
    // Keeps the field and this controller in step, both ways, for the
    // field's lifetime.
    void bind(QLineEdit* field);
    void bind(QPlainTextEdit* field);

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString text_;
};

class WithController : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(WithController* self, TextController* controller)>;

    WithController(const QString& initial, Builder builder, QWidget* parent = nullptr);

    TextController* controller() const { return controller_; }

private:
    TextController* controller_;
};

}  // namespace fenk::common

#pragma once
// The composer until the full one exists: one line of text and a send
// button; Enter sends. Shows the reason instead when the chat takes no input.
#include <QWidget>

#include <optional>

class QLineEdit;
class QLabel;
class QPushButton;

namespace fenk::ui::chat {

class PlainComposer : public QWidget {
    Q_OBJECT
public:
    explicit PlainComposer(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setDisabledReason(const std::optional<QString>& reason);
    void takeFocus();
    QLineEdit* input() const { return input_; }

signals:
    void sendText(const QString& text);
    void textEdited();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void send();

    QLineEdit* input_;
    QPushButton* sendButton_;
    QLabel* reason_;
};

}  // namespace fenk::ui::chat

#pragma once
// The comment composer bar of the social screens: the user's avatar, a
// growing text field and a send button.
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace fenk::ui {

class CommentInputBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hint;
        std::function<void()> onSend;
        std::optional<int> maxLength;
        bool sending = false;
        std::function<void()> onCancel;
        QString fieldKey = "commentField";
        QString sendKey = "commentSend";
        // The signed-in user, for the avatar.
        QString userId, userName;
        std::optional<QString> userFace;
    };
    explicit CommentInputBar(Options options, QWidget* parent = nullptr);

    QPlainTextEdit* field() const { return field_; }
    QString text() const { return field_->toPlainText(); }
    void setSending(bool sending);
    // The trimmed text is not empty and nothing is being sent.
    bool ready() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void send();

    Options options_;
    QPlainTextEdit* field_;
    QToolButton* send_;
};

}  // namespace fenk::ui

#pragma once
// Creating a broadcast channel: a picture (uploaded only on create), a name,
// an introduction and, for a public channel, a user name by the channel rule.
// Once the back end made it, waits until the membership shows and opens the
// new channel's chat.
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <QImage>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;

namespace fenk::ui::auth {
class PrimaryButton;
}

namespace fenk::ui::channel_ui {

class NewChannelPage : public Page {
    Q_OBJECT
public:
    static constexpr int kMaxName = 64, kMaxIntro = 500;
    // The rule's 32 characters, and one leading at sign that is dropped.
    static constexpr int kMaxUsernameField = 33;

    explicit NewChannelPage(QWidget* parent = nullptr);

    QCoro::Task<> create();
    QCoro::Task<> pickFace();
    void setPublic(bool on);
    // A picture picked beforehand (tests, drops).
    void setPicture(const QString& path);

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* introField() const { return intro_; }
    QLineEdit* usernameField() const { return username_; }
    bool isPublic() const { return public_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& picture() const { return picture_; }
    // True while the picked picture is being read for the round face.
    bool faceLoading() const { return faceLoading_; }

private:
    void refreshPublic();
    void refreshFace();
    QCoro::Task<> readFace(QString path);

    QLineEdit* name_;
    QPlainTextEdit* intro_;
    QLineEdit* username_;
    QWidget* usernameBox_;
    QLabel* usernameHint_;
    QLabel* publicHint_;
    QAbstractButton* publicSwitch_;
    QAbstractButton* face_;
    auth::PrimaryButton* button_;
    bool public_ = false, busy_ = false, faceLoading_ = false;
    std::optional<QString> picture_;
    QImage face_picture_;  // the picked picture at face size
    quint64 faceReads_ = 0;
};

}  // namespace fenk::ui::channel_ui

#pragma once
// The incoming group call (or the offer to rejoin this device's own call
// after a restart): the group, who invites, how many are in and the first
// five of them, and decline / accept.
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace fenk::gcalls {
class GcallService;
}

namespace fenk::ui::gcalls {

class FaceRow;
class RoundCallButton;

class GcallIncoming : public QWidget {
    Q_OBJECT
public:
    // run: how a command's failure text reaches the user.
    using Run = std::function<void(QCoro::Task<std::optional<QString>>)>;
    GcallIncoming(fenk::gcalls::GcallService& service, Run run, QWidget* parent = nullptr);
    void refresh();
    // The invitation line and the count line as shown.
    QString inviteText() const;
    QString countText() const;
    QStringList faces() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<fenk::gcalls::GcallService> service_;
    Run run_;
    QWidget* gap_ = nullptr;
    QWidget* avatarHolder_ = nullptr;
    QWidget* avatar_ = nullptr;
    QString avatarKey_;
    QLabel* name_ = nullptr;
    QLabel* invite_ = nullptr;
    QLabel* count_ = nullptr;
    FaceRow* faces_ = nullptr;
    RoundCallButton* decline_ = nullptr;
    RoundCallButton* accept_ = nullptr;
};

}  // namespace fenk::ui::gcalls

#pragma once
// The group call's ways in from a chat: starting a call from the header's
// button (or a call record's bubble), and the button itself, a pop-up with
// a voice and a video entry.
#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include <optional>

namespace fenk::gcalls {
class GcallService;
}

namespace fenk::ui::gcalls {

// Starts a call of this media ("voice" or "video") in the group; a failure's
// text is shown as a toast while the context is still on screen.
QCoro::Task<> startGroupCall(QWidget* context, fenk::gcalls::GcallService& service, QString groupID, QString media,
                             std::optional<QString> groupFace, QString groupName);

class GcallButton : public QAbstractButton {
    Q_OBJECT
public:
    GcallButton(QString groupID, QString groupName, std::optional<QString> groupFace,
                fenk::gcalls::GcallService& service, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }
    // Starts a call of the chosen entry ("voice" or "video").
    void choose(const QString& media);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString groupID_, groupName_;
    std::optional<QString> groupFace_;
    QPointer<fenk::gcalls::GcallService> service_;
    bool hover_ = false;
};

}  // namespace fenk::ui::gcalls

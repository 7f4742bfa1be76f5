#pragma once
// The video viewer's player and footer: starts playing once the player is
// ready, shows the failure text when it is not, and toggles on a click.
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;
class QWidget;

namespace fenk::media {
class VideoPlayer;
}

namespace fenk::ui::media_pages {

class MediaArea;

class VideoControls : public QObject {
    Q_OBJECT
public:
    explicit VideoControls(QString source, QObject* parent = nullptr);
    ~VideoControls() override;

    QWidget* footer() const { return footer_; }
    void attach(MediaArea* area);
    void toggle();
    bool initialised() const { return initialised_; }
    const std::optional<QString>& error() const { return error_; }
    fenk::media::VideoPlayer* player() const { return player_.get(); }

private:
    void refresh();

    std::unique_ptr<fenk::media::VideoPlayer> player_;
    MediaArea* area_ = nullptr;
    QWidget* footer_;
    QToolButton* play_;
    QSlider* bar_;
    QLabel* time_;
    bool initialised_ = false;
    bool seeking_ = false;
    std::optional<QString> error_;
};

}  // namespace fenk::ui::media_pages

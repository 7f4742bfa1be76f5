#pragma once
// A viewer's picture: the local file or the download, decoded on a worker at
// the width it is shown at, and again at full size only once it is zoomed.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

namespace fenk::ui::media_pages {

class PictureLoader : public QObject {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };
    static constexpr int kFullWidth = 1 << 20;

    PictureLoader(std::optional<QString> localPath, std::optional<QString> url, QObject* parent = nullptr);

    State state() const { return state_; }
    const QImage& image() const { return image_; }
    QSize naturalSize() const { return natural_; }
    // The picture is shown widthPx device pixels wide (kFullWidth: zoomed);
    // decodes again when the held copy is narrower than that and than the file.
    void want(int widthPx);

signals:
    void changed();

private:
    void start();
    void decodeNext();

    std::optional<QString> localPath_, url_;
    QString file_;
    State state_ = State::loading;
    QImage image_;
    QSize natural_;
    int wanted_ = 0, decodedAt_ = 0;
    bool decoding_ = false;
};

}  // namespace fenk::ui::media_pages

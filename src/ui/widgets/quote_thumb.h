#pragma once
// The small picture of a quoted or pinned message (the composer's reply bar,
// the pin bar): a picture's or video's thumbnail (local file first, else its
// address through the download cache), cropped to fill a square (36 by
// default) with rounded corners; a play mark on videos.
#include <QImage>
#include <QWidget>

#include <optional>

#include "ui/chat/rows/media_sources.h"

namespace fenk::ui {

class ReplyThumb : public QWidget {
    Q_OBJECT
public:
    explicit ReplyThumb(QWidget* parent = nullptr, int side = 36, int playMark = 20);

    // Hidden when thumb is none.
    void setThumb(const std::optional<chat::rows::QuoteThumb>& thumb);
    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_;  // what is shown: the local path or the address
    bool video_ = false;
    int playMark_ = 20;
    QImage image_;
    quint64 generation_ = 0;  // drops a download that a newer reply replaced
};

}  // namespace fenk::ui

#pragma once
// What a short-video page paints over its video: the shade along the bottom,
// the side column (like, save, comments, more) with counts, and the text
// block (author, title, collection line, music). One painted widget; taps
// are hit-tested by key ("video-like-<id>", "video-save-<id>",
// "video-comment-<id>", "video-more-<id>", "video-author-<id>",
// "video-text-<id>"); a tap elsewhere goes to onTap, a vertical drag to onSwipe.
#include "im/moments/moment_records.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace fenk::ui {
class AvatarPainter;
}

namespace fenk::ui::videos {

class VideoChrome : public QWidget {
public:
    explicit VideoChrome(QWidget* parent = nullptr);

    void setPost(std::optional<fenk::moments::MomentPost> post, QString me);
    // The region of a key on the page now (empty when not shown).
    QRect rectOf(const QString& key) const;
    QString keyAt(QPoint at) const;

    std::function<void(const QString& key)> onPress;
    std::function<void()> onTap;
    // +1: to the next page (dragged up); -1: to the previous one (dragged down).
    std::function<void(int direction)> onSwipe;

    static constexpr int kSwipeDistance = 60;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Part {
        QString key{};
        QRect box{};
    };
    QList<Part> layoutParts() const;
    void paintSide(QPainter& p, const Part& part) const;
    void paintText(QPainter& p) const;
    int textTop() const;

    std::optional<fenk::moments::MomentPost> post_;
    QString me_;
    // The author's face, or their initial while they have none.
    ui::AvatarPainter* faces_;
    std::optional<QPoint> pressed_;
};

}  // namespace fenk::ui::videos

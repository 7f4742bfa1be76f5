#pragma once
// The comments page's one painted list: the post (its picture, video,
// voice, file or text, its time and reactions) first, then one tile per
// comment (avatar, name and time, the quote chain folded when long, the text, the like chip and the other
// reactions, more choices while the pointer is over the tile, "Reply", the
// "more" mark), then a last row for the list's state (loading, retry, empty,
// load more). A click reports what it hit.
#include "imsdk/im_types.h"
#include "ui/chat/row_painter.h"
#include "ui/kit/painted_list.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace fenk::ui {
class AvatarPainter;
}
namespace fenk::ui::chat::rows {
class ContentBlock;
class RowMedia;
}  // namespace fenk::ui::chat::rows

namespace fenk::ui::channel_ui {

class CommentsPage;

// A channel post shown outside the chat (the top of the comments list): its
// picture, video, voice or file as the chat draws them, any other kind as its
// text with links, then its time. Laid out once per width; pictures load
// through the card's own media cache, which asks the owner to repaint.
class ChannelPostCard : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeGap = 4;

    ChannelPostCard(imsdk::ImMessage post, QString me, QObject* parent = nullptr);
    ~ChannelPostCard() override;

    // The content and the time line laid out at a width.
    QSize layout(int width);
    // Paints at box's top left (layout(box.width()) first).
    void paint(QPainter& p, const QRect& box);
    // What lies at a point relative to the card's top left: a link, or an
    // action of the content ("media", "file", "voice").
    chat::RowHit hit(const QPoint& local) const;
    bool isMedia() const;
    const imsdk::ImMessage& post() const { return post_; }
    chat::rows::RowMedia* media() const { return media_; }
    const QString& me() const { return state_.me; }

signals:
    void repaint();

private:
    imsdk::ImMessage post_;
    chat::RowState state_;
    chat::rows::RowMedia* media_ = nullptr;
    std::unique_ptr<chat::rows::ContentBlock> block_;
    int width_ = -1;
    QString time_;
};

// Opens what a click on the card hit: "media" the gallery of the post's
// picture or video, "file" the file (downloaded first when it is not on this
// device), "voice" plays or stops it. Returns at once.
void openPostPart(QWidget* context, ChannelPostCard& card, const QString& action, const QString& value);

// What a click on the list hit: an action and its value (emoji or comment id).
struct CommentHit {
    // postReact, postAdd, react, reply, more, expand, retry, loadMore; postLink (value:
    // the link) and postPart (comment: the part's action "media", "file" or "voice").
    QString action{};
    QString comment{};
    QString value{};
};

// Laid-out parts of one row, in the row's coordinates.
struct CommentPiece {
    QRect rect{};
    QString text{};
    int kind = 0;  // see comment_list.cpp
    bool mine = false;
    CommentHit hit{};
};

class CommentList : public PaintedList {
    Q_OBJECT
public:
    explicit CommentList(CommentsPage& page, QWidget* parent = nullptr);
    void reload();
    // The parts of a row laid out at a width (also what tests inspect).
    std::vector<CommentPiece> pieces(int row, int width, int* height = nullptr) const;
    // The hit at a point of the viewport.
    CommentHit hitAt(const QPoint& viewportPos) const;
    bool expanded(const QString& commentID) const { return expanded_.contains(commentID); }
    ChannelPostCard* card() const { return card_; }

signals:
    void hitClicked(const fenk::ui::channel_ui::CommentHit& hit, QPoint globalPos);

protected:
    int rowCount() const override;
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CommentsPage& page_;
    QSet<QString> expanded_;
    AvatarPainter* avatars_ = nullptr;
    ChannelPostCard* card_ = nullptr;
    int hoverRow_ = -1;
};

}  // namespace fenk::ui::channel_ui

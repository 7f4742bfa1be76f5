#pragma once
// The recent posts of a channel preview as one painted list: each post as a
// ChannelPostCard (its picture, video, voice or file as the chat draws them,
// any other kind as its text with links, then its time) on a card of its
// own. A click on a post's medium opens it in the gallery, a file or a voice
// as the comments page does, a link as the chat does.
#include "imsdk/im_types.h"
#include "ui/kit/painted_list.h"

#include <QList>

#include <vector>

namespace fenk::ui::channel_ui {

class ChannelPostCard;

class RecentPostList : public PaintedList {
    Q_OBJECT
public:
    RecentPostList(const QList<imsdk::ImMessage>& posts, QString me, QWidget* parent = nullptr);

    ChannelPostCard* card(int row) const { return cards_.at(size_t(row)); }
    // The card's box in viewport coordinates (tests click into it).
    QRect cardRect(int row) const;

protected:
    int rowCount() const override { return int(cards_.size()); }
    int rowHeight(int row, int width) const override;
    void paintRow(QPainter& p, int row, const QRect& rect, RowState state) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The page scrolls, not the list: it is as tall as its cards at its width.
    void fitHeight();

    std::vector<ChannelPostCard*> cards_;
};

QWidget* channelPostList(const QList<imsdk::ImMessage>& posts, const QString& me);

}  // namespace fenk::ui::channel_ui

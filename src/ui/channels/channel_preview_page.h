#pragma once
// A channel found by its public user name, before (or after) subscribing:
// picture, name, "@name", subscribers, introduction and its recent posts, with
// one button that subscribes and opens the chat, or opens it when subscribed.
#include "api/records/channel_records.h"
#include "imsdk/im_types.h"
#include "ui/kit/page.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace fenk::ui::auth {
class PrimaryButton;
}

namespace fenk::ui::channel_ui {

class ChannelPreviewPage : public Page {
    Q_OBJECT
public:
    explicit ChannelPreviewPage(QString username, QWidget* parent = nullptr);

    QCoro::Task<> load();
    // Subscribes, waits until the membership shows and opens the chat.
    QCoro::Task<> subscribe();
    // The bottom button's press (subscribe, or open when subscribed).
    void press();

    const std::optional<fenk::channels::ChannelCard>& card() const { return card_; }
    const QList<imsdk::ImMessage>& posts() const { return posts_; }
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    bool busy() const { return busy_; }

    // How the membership is awaited after subscribing (tests replace it);
    // default: the channel book's waitJoined.
    static std::function<QCoro::Task<>(QString channelID)>& waitJoinedHook();

private:
    void rebuild();

    QString username_;
    std::optional<fenk::channels::ChannelCard> card_;
    QList<imsdk::ImMessage> posts_;
    bool loaded_ = false, failed_ = false, busy_ = false;
    auth::PrimaryButton* button_ = nullptr;
};

}  // namespace fenk::ui::channel_ui

// The rows of the list: which loaded messages have one (burned, view-once
// and a channel's member notices have none) and what each row shows besides
// its message, asked of the page and of every feature.
#include "ui/chat/chat_page.h"

#include "im/channels/channel_messages.h"
#include "im/kinds/burn.h"
#include "im/kinds/im_message_rules.h"
#include "im/kinds/run_lite.h"
#include "im/session/im.h"
#include "services/local_date.h"
#include "ui/chat/feature/chat_feature.h"
#include "ui/chat/message_list.h"
#include "ui/chat/rows/quote_rules.h"
#include "ui/chat/rows/row_rules.h"
#include "ui/nav/split.h"

namespace fenk::ui::chat {

void ChatPage::rebuildRows() {
    _rows.clear();
    _rowShift = 0;
    const bool channel = gs_.channel;
    for (size_t i = 0; i < _msgs.size(); ++i)
        if (_visibleIn(_msgs[i], channel)) _rows.push_back(int(i));
    list_->setOlderSpinner(!st_.noMore && !_msgs.empty());
    list_->reload();
    refreshChrome();
}

void ChatPage::_prependRows(int count) {
    const bool channel = gs_.channel;
    _rowShift += count;
    int added = 0;
    for (int i = count; i-- > 0;) {
        if (!_visibleIn(_msgs[size_t(i)], channel)) continue;
        _rows.push_front(i - _rowShift);
        ++added;
    }
    list_->prepended(added);
    list_->setOlderSpinner(!st_.noMore && !_msgs.empty());
    refreshChrome();
}

void ChatPage::_appendRows(size_t from) {
    const bool channel = gs_.channel;
    int added = 0;
    for (size_t i = from; i < _msgs.size(); ++i) {
        if (!_visibleIn(_msgs[i], channel)) continue;
        _rows.push_back(int(i) - _rowShift);
        ++added;
    }
    list_->appended(added);
    refreshChrome();
}

bool ChatPage::_visibleIn(const ImMessage& m, bool channel) const {
    // Member comings and goings are no news to a channel's subscribers; those
    // from before the group became a channel stay once its record is known.
    if (channel && channels::hiddenInChannel(m.json(), gs_.channelInfo)) return false;
    // Only messages with a burn timer or opened once can leave the list here;
    // both are looked up by id, so the usual message costs no parsing.
    const Burn& burn = _im.burn();
    const QString id = QString::fromStdString(m.clientMsgID());
    if (burn.isDue(id)) return false;
    return !(burn.isOpened(id) && QString::fromStdString(m.sendID()) != who().me &&
             burn::isOnce(m.json()));
}

QString ChatPage::rowKey(int index) const {
    return QString::fromStdString(rowMessage(index).clientMsgID());
}

RowState ChatPage::rowState(int index) const {
    const ImMessage& m = rowMessage(index);
    RowState s;
    s.me = who().me;
    const QString id = QString::fromStdString(m.clientMsgID());
    s.mine = !s.me.isEmpty() && QString::fromStdString(m.sendID()) == s.me;
    s.showSender = ids_.isGroup() && !s.mine;
    s.highlight = st_.highlightOn && id == st_.highlightID;
    if (s.mine) s.delivery = deliveryOf(m);
    s.progress = int(st_.progress.value(id, -1));
    s.failReason = st_.failReasons.value(id);
    s.group = conv_.conversationType() == 3;
    s.edited = _im.edits.contains(id) && m.contentType() != 2101;
    if (m.contentType() == 114 || m.contentType() == 106) s.quoteRevoked = st_.revoked.contains(rows::quotedIDOf(m));
    for (const ChatFeature* f : features_) f->fillRow(m, s);
    if (QWidget* w = window()) s.bubbleMax = rows::bubbleMax(w->width(), split::wide().get());
    // Runs of one sender and the date separator, from the neighbouring rows.
    // Painting asks this of every row on screen each frame: the light views only.
    const MsgLite cur = msg_rules::runLiteOf(m.json());
    const std::optional<MsgLite> before =
        index > 0 ? std::optional(msg_rules::runLiteOf(rowMessage(index - 1).json())) : std::nullopt;
    const std::optional<MsgLite> after =
        index + 1 < rowCount() ? std::optional(msg_rules::runLiteOf(rowMessage(index + 1).json())) : std::nullopt;
    // Posts in the channel's name stand alone: each shows the name and the face.
    s.first = s.asChannel || !timeline::joins(before ? &*before : nullptr, &cur);
    s.last = s.asChannel || !timeline::joins(&cur, after ? &*after : nullptr);
    if (!before || timeline::localDate(before->time) != timeline::localDate(cur.time))
        s.dayLabel = timeline::dateLabel(cur.time, Clock::I().nowMs());
    return s;
}

}  // namespace fenk::ui::chat

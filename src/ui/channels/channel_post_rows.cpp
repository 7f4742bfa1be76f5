#include "ui/channels/channel_post_rows.h"

#include "im/kinds/im_message_rules.h"
#include "ui/contacts/person_list.h"

#include <QDateTime>

#include <algorithm>

namespace fenk::ui::channel_ui {

namespace {
constexpr int kPostRowGuess = 76;
}

QWidget* channelPostList(const QList<imsdk::ImMessage>& posts) {
    auto* list = new contacts::PersonList;
    list->setObjectName("recentPostList");
    std::vector<contacts::PersonItem> items;
    for (const imsdk::ImMessage& m : posts) {
        contacts::PersonItem it;
        it.id = QString::fromStdString(m.clientMsgID());
        it.avatar = 0;
        it.titleLines = 3;
        it.title = msg_rules::summaryOf(m, msg_rules::Me());
        const qint64 at = m.integer("sendTime");
        const QString when = at > 0 ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(at), QLocale::ShortFormat) : QString();
        const QString who = QString::fromStdString(m.text("senderNickname"));
        it.subtitle = who.isEmpty() ? when : when.isEmpty() ? who : who + " · " + when;
        items.push_back(std::move(it));
    }
    list->setItems(std::move(items));
    list->setMinimumHeight(std::min(int(posts.size()), 8) * kPostRowGuess);
    return list;
}

}  // namespace fenk::ui::channel_ui

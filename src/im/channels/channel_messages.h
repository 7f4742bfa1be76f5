#pragma once
// How a message of a channel is shown, the forwarding marks a forwarded
// message carries in its "ex", the channel user-name rule and the IM element
// contents of scheduled posts. Pure functions over message JSON.
#include "api/records/channel_records.h"
#include "util/json_read.h"

#include <qcoro/qcorotask.h>
#include <QRegularExpression>

#include <functional>
#include <optional>

namespace fenk::channels {

using Msg = kinds::Msg;

struct ForwardedFrom {
    QString id{}, name{}, username{};
    Json toJson() const;
};
struct ForwardUser {
    QString id{}, name{};  // an empty id is the hidden author
    bool hidden() const { return id.isEmpty(); }
};
struct PostLook {
    bool post = false, asChannel = false;
    QString signature{};
};
struct PostTail {
    bool interactive = false, countInFooter = false;
    QList<ChannelComment> latest{};
    qint64 count = 0;
};

// Notice types that channels hide: created, left, removed, invited, joined.
bool isHiddenNoticeType(int contentType);

bool isChannelEx(const std::optional<QString>& ex);
bool isChannelGroup(const std::optional<Json>& group);
PostLook postLook(const Msg& m, const std::optional<ChannelInfo>& info, bool channel);
PostTail postTail(const std::optional<ChannelInfo>& info, const std::optional<ChannelStat>& stat);
bool hiddenInChannel(const Msg& m, const std::optional<ChannelInfo>& info);
QString channelPreview(const Msg& m, const QString& me, const std::optional<ChannelInfo>& info,
                       const QString& revokeText);
// Distinct seqs above 0 and the converted seq, ascending; the 100 highest.
QList<qint64> statSeqs(const QList<qint64>& seqs, qint64 convertedSeq);
std::optional<ForwardedFrom> forwardedFrom(const Msg& m);
std::optional<ForwardUser> forwardedUser(const Msg& m);
std::optional<ForwardUser> authorToKeep(const Msg& m, const QString& me);
QCoro::Task<ForwardUser> withForwardPrivacy(ForwardUser user, std::function<QCoro::Task<bool>(QString)> shown);
QString exWithForward(const std::optional<QString>& ex, const ForwardedFrom& from);
QString exWithForwardUser(const std::optional<QString>& ex, const ForwardUser& user);
QString cleanUsername(const QString& text);
const QRegularExpression& channelUsernameRe();

// IM element contents of scheduled posts (keys in the order the core expects).
Json fileContent(const QString& id, const QString& url, const QString& fileName, qint64 size);
struct VideoParts {
    QString id{}, url{}, type{};
    qint64 size = 0, duration = 0;
    QString snapshotUrl{};
    qint64 snapshotSize = 0, snapshotWidth = 0, snapshotHeight = 0;
};
Json videoContent(const VideoParts& v);
Json pictureContent(const QString& id, const QString& type, qint64 size, qint64 width, qint64 height,
                    const QString& url);

}  // namespace fenk::channels

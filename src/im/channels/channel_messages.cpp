/*
 * Decides how a channel message is drawn and previewed, and reads and writes the forwarding marks
 * in its ex text. The settings are optional because they may not be loaded yet; once there, a
 * message with a seq from 1 up to convertedSeq is treated as ordinary chat. exMark() and exWith()
 * are the shared reader and writer of ex; an author picked by authorToKeep() can pass through
 * withForwardPrivacy() and be written by exWithForwardUser().
 */
#include "im/channels/channel_messages.h"

#include "api/reply_reader.h"
#include "im/kinds/msg_rules.h"

#include <algorithm>
#include <set>

namespace fenk::channels {

using kinds::contentType;
using kinds::seqOf;

Json ForwardedFrom::toJson() const {
    Json j = {{"id", sstr(id)}, {"name", sstr(name)}};
    if (!username.isEmpty()) j["username"] = sstr(username);
    return j;
}

bool isHiddenNoticeType(int type) {
    return type == 1501 || type == 1504 || type == 1508 || type == 1509 || type == 1510;
}

bool isChannelEx(const std::optional<QString>& ex) {
    if (!ex || ex->isEmpty()) return false;
    const auto j = kinds::decodeObject(*ex);
    return j && kinds::isTrue(*j, "channel");
}

// The ex of a group is JSON text inside the group's own JSON, so it is decoded a second time; a
// missing or unreadable one means no channel.
bool isChannelGroup(const std::optional<Json>& group) {
    if (!group) return false;
    const Json& ex = api::member(*group, "ex");
    return ex.is_string() && isChannelEx(QString::fromStdString(ex.get<std::string>()));
}

PostLook postLook(const Msg& m, const std::optional<ChannelInfo>& info, bool channel) {
    if (!channel) return {};
    if (!info) return {false, true, {}};
    const qint64 seq = seqOf(m);
    // With convertedSeq 40, seq 40 keeps the ordinary look and 41 is a post; a seq below 1 is a
    // post as well.
    if (seq >= 1 && seq <= info->convertedSeq) return {};
    return {true, true, info->sign ? kinds::str(m, "senderNickname") : QString()};
}

PostTail postTail(const std::optional<ChannelInfo>& info, const std::optional<ChannelStat>& stat) {
    if (!info || !info->comments) return {};
    const qint64 count = stat ? stat->comments : 0;
    if (info->commentFold || count == 0) return {true, true, {}, 0};
    // A count other than 0 can come only from stat, so stat is set here.
    return {true, false, stat->latest, count};
}

bool hiddenInChannel(const Msg& m, const std::optional<ChannelInfo>& info) {
    if (!isHiddenNoticeType(contentType(m))) return false;
    // Hidden until the settings are known; then, with convertedSeq 40, a notice at seq 12 is shown
    // and one at 41 hidden.
    if (!info) return true;
    const qint64 seq = seqOf(m);
    return !(seq >= 1 && seq <= info->convertedSeq);
}

QString channelPreview(const Msg& m, const QString& me, const std::optional<ChannelInfo>& info,
                       const QString& revokeText) {
    if (hiddenInChannel(m, info)) return {};
    if (contentType(m) == 2101) return revokeText;
    return msg_rules::summaryOf(m, me);
}

QList<qint64> statSeqs(const QList<qint64>& seqs, qint64 convertedSeq) {
    // The set sorts and removes duplicates: 7, 3, 7, 0, 12 with convertedSeq 3 leave 7 and 12.
    std::set<qint64> kept;
    for (qint64 s : seqs)
        if (s > 0 && s > convertedSeq) kept.insert(s);
    QList<qint64> out(kept.begin(), kept.end());
    if (out.size() > 100) out = out.mid(out.size() - 100);
    return out;
}

namespace {

std::optional<Json> exMark(const Msg& m, const char* key) {
    const std::string ex = kinds::exText(m);
    // A text search first spares the JSON decoding for a message without the key. The key may also
    // occur inside some value, so the decoded object is asked again.
    if (ex.find(key) == std::string::npos) return std::nullopt;
    const auto object = kinds::decodeObject(ex);
    if (!object) return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end()) return std::nullopt;
    return *it;
}

QString exWith(const std::optional<QString>& ex, const char* key, Json value) {
    Json out = Json::object();
    // Other keys of ex are kept; text that does not decode to an object is replaced by a new one.
    if (ex)
        if (auto object = kinds::decodeObject(*ex)) out = std::move(*object);
    out[key] = std::move(value);
    return QString::fromStdString(out.dump());
}

}  // namespace

std::optional<ForwardedFrom> forwardedFrom(const Msg& m) {
    const auto mark = exMark(m, "fromChannel");
    if (!mark || !mark->is_object()) return std::nullopt;
    const QString id = kinds::str(*mark, "id");
    if (id.isEmpty()) return std::nullopt;
    return ForwardedFrom{id, kinds::str(*mark, "name"), kinds::str(*mark, "username")};
}

std::optional<ForwardUser> forwardedUser(const Msg& m) {
    const auto mark = exMark(m, "fromUser");
    if (!mark || !mark->is_object()) return std::nullopt;
    // Three results are possible: nullopt for no usable mark, an empty ForwardUser for a hidden
    // author, or the author. The hidden flag wins over an id beside it.
    if (kinds::isTrue(*mark, "hidden")) return ForwardUser{};
    const QString id = kinds::str(*mark, "id");
    if (id.isEmpty()) return std::nullopt;
    return ForwardUser{id, kinds::str(*mark, "name")};
}

std::optional<ForwardUser> authorToKeep(const Msg& m, const QString& me) {
    // An existing mark goes first, so forwarding a forwarded message keeps its first author,
    // hidden or not, rather than the one who passed it on.
    if (auto kept = forwardedUser(m)) return kept;
    const QString sender = kinds::sendID(m);
    if (sender.isEmpty() || sender == me) return std::nullopt;
    return ForwardUser{sender, kinds::str(m, "senderNickname")};
}

QCoro::Task<ForwardUser> withForwardPrivacy(ForwardUser user, std::function<QCoro::Task<bool>(QString)> shown) {
    if (user.hidden()) co_return user;
    try {
        auto asking = shown(user.id);
        const bool ok = co_await std::move(asking);
        co_return ok ? user : ForwardUser{};
    } catch (...) {
        // A question that fails counts as a refusal, so an error does not reveal the author.
        co_return ForwardUser{};
    }
}

QString exWithForward(const std::optional<QString>& ex, const ForwardedFrom& from) {
    return exWith(ex, "fromChannel", from.toJson());
}

QString exWithForwardUser(const std::optional<QString>& ex, const ForwardUser& user) {
    // For a hidden author just the flag is written, without id or name.
    if (user.hidden()) return exWith(ex, "fromUser", Json{{"hidden", true}});
    return exWith(ex, "fromUser", Json{{"id", sstr(user.id)}, {"name", sstr(user.name)}});
}

// Takes off one leading @ after trimming: "@news_1" becomes "news_1", while "@@news_1" keeps an @
// and fails channelUsernameRe().
QString cleanUsername(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith('@')) t.remove(0, 1);
    return t;
}

const QRegularExpression& channelUsernameRe() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{5,32}$"));
    return re;
}

Json fileContent(const QString& id, const QString& url, const QString& fileName, qint64 size) {
    return {{"filePath", ""}, {"uuid", sstr(id)}, {"sourceUrl", sstr(url)}, {"fileName", sstr(fileName)},
            {"fileSize", size}};
}

Json videoContent(const VideoParts& v) {
    return {{"videoPath", ""},
            {"videoUUID", sstr(v.id)},
            {"videoUrl", sstr(v.url)},
            {"videoType", sstr(v.type)},
            {"videoSize", v.size},
            {"duration", v.duration},
            {"snapshotPath", ""},
            {"snapshotUUID", sstr(v.id + "-snap")},
            {"snapshotSize", v.snapshotSize},
            {"snapshotUrl", sstr(v.snapshotUrl)},
            {"snapshotWidth", v.snapshotWidth},
            {"snapshotHeight", v.snapshotHeight}};
}

Json pictureContent(const QString& id, const QString& type, qint64 size, qint64 width, qint64 height,
                    const QString& url) {
    // One picture fills all three sizes, so source, big and snapshot share the same uuid and url.
    const Json picture = {{"uuid", sstr(id)}, {"type", sstr(type)}, {"size", size},
                          {"width", width},   {"height", height},   {"url", sstr(url)}};
    return {{"sourcePath", ""}, {"sourcePicture", picture}, {"bigPicture", picture}, {"snapshotPicture", picture}};
}

}  // namespace fenk::channels

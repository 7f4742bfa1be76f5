// Message endpoints: deletes, reads, edits, reactions, pins, search,
// translation, scheduled messages and the burn timer.
#include "api/biz_api.h"
#include "api/biz_json.h"
#include "api/records/iso_time.h"
#include "services/stickers.h"

namespace fenk::api {

using namespace biz_json;

namespace {
// Builds [{"conversationID": "a", "seq": 7}, ...] in the order given. Starting from an array keeps
// an empty input as [], and makes push_back append each pair of fields as one object.
Json pairsJson(const QList<std::pair<QString, qint64>>& items) {
    Json out = Json::array();
    for (const auto& [id, seq] : items) out.push_back({{"conversationID", sstr(id)}, {"seq", seq}});
    return out;
}
// Shared by the calls that act on one scheduled message, so the id is encoded in a single place.
QString scheduledPath(const QString& id) {
    return QStringLiteral("/msgs/scheduled/") + BizApi::seg(id);
}
}  // namespace

QCoro::Task<Json> BizApi::deleteMessages(QString conversationID, QList<qint64> seqs, bool both) {
    return _send(
        "POST", "/msgs/delete",
        {{"conversationID", sstr(conversationID)}, {"seqs", integersJson(seqs)}, {"both", both}});
}

// Sends the conversation only, with no seq, so a caller can't mark a conversation read up to a
// chosen message through this call.
QCoro::Task<Json> BizApi::reportRead(QString conversationID) {
    return _send("POST", "/msgs/read", {{"conversationID", sstr(conversationID)}});
}

QCoro::Task<ReadCounts> BizApi::readCounts(QString conversationID, QList<qint64> seqs) {
    auto job = _send("POST", "/msgs/read-counts",
                     {{"conversationID", sstr(conversationID)}, {"seqs", integersJson(seqs)}});
    const Json reply = co_await job;
    co_return ReadCounts::fromJson(objectOrEmpty(reply));
}

// Asks about one message by GET, while readCounts takes many and carries them in a POST body,
// where a long list can't outgrow the URL.
QCoro::Task<Readers> BizApi::readers(QString conversationID, qint64 seq) {
    const QString path =
        "/msgs/readers?conversationID=" + q(conversationID) + "&seq=" + QString::number(seq);
    auto job = _req("GET", path);
    const Json reply = co_await job;
    co_return Readers::fromJson(objectOrEmpty(reply));
}

QCoro::Task<LatestReads> BizApi::latestReads(QList<std::pair<QString, qint64>> items) {
    auto job = _send("POST", "/msgs/read-latest", {{"items", pairsJson(items)}});
    const Json reply = co_await job;
    co_return latestReadsFrom(reply);
}

// Names the message by seq, but fetchEdits and fetchEditsAt look edits up by clientMsgID. A caller
// that edits and then refreshes needs both ids.
QCoro::Task<Json> BizApi::editMessage(QString conversationID, qint64 seq, QString text) {
    return _send("POST", "/msgs/edit",
                 {{"conversationID", sstr(conversationID)}, {"seq", seq}, {"text", sstr(text)}});
}

// Sends the same request as fetchEditsAt but returns the texts alone, without the edit times. A
// change to the request body belongs in both.
QCoro::Task<QMap<QString, QString>> BizApi::fetchEdits(QString conversationID,
                                                       QStringList clientMsgIDs) {
    auto job = _send(
        "POST", "/msgs/edits",
        {{"conversationID", sstr(conversationID)}, {"clientMsgIDs", textsJson(clientMsgIDs)}});
    const Json reply = co_await job;
    co_return textMap(needObject(reply), "edits");
}

QCoro::Task<BizApi::Edits> BizApi::fetchEditsAt(QString conversationID, QStringList clientMsgIDs) {
    auto job = _send(
        "POST", "/msgs/edits",
        {{"conversationID", sstr(conversationID)}, {"clientMsgIDs", textsJson(clientMsgIDs)}});
    const Json reply = co_await job;
    Edits out;
    // The texts must be filled in before the times, because the loop below checks each time
    // against them.
    out.edits = textMap(needObject(reply), "edits");
    auto at = reply.find("editedAt");
    // The times are optional: if "editedAt" is missing or isn't an object, the texts are still
    // returned and editedAt stays empty.
    if (at != reply.end() && at->is_object())
        for (auto it = at->begin(); it != at->end(); ++it)
            if (it->is_number_integer() && out.edits.contains(QString::fromStdString(it.key())))
                out.editedAt.insert(QString::fromStdString(it.key()), it->get<qint64>());
    co_return out;
}

QCoro::Task<Json> BizApi::reactToMessage(QString conversationID, QString clientMsgID, qint64 seq,
                                         QString emoji) {
    auto job = _send("POST", "/msgs/reaction",
                     {{"conversationID", sstr(conversationID)},
                      {"clientMsgID", sstr(clientMsgID)},
                      {"seq", seq},
                      {"emoji", sstr(emoji)}});
    const Json reply = co_await job;
    co_return needObject(reply);
}

QCoro::Task<Json> BizApi::queryMsgReactions(QString conversationID, QStringList clientMsgIDs,
                                            bool mine, QString version) {
    auto job = _send("POST", "/msgs/reactions/query",
                     {{"conversationID", sstr(conversationID)},
                      {"clientMsgIDs", textsJson(clientMsgIDs)},
                      {"version", sstr(version)},
                      {"mine", mine}});
    const Json reply = co_await job;
    co_return needObject(reply);
}

// Gives no result on success and turns one kind of failure into PinLimitException. A 400 whose
// data is {"max": 5} becomes PinLimitException(5); a 400 without a whole number there, or another
// status, reaches the caller as the BizException it was.
QCoro::Task<void> BizApi::pinMessage(QString conversationID, QString clientMsgID, qint64 seq,
                                     bool forAll) {
    auto job = _send("POST", "/msgs/pin",
                     {{"conversationID", sstr(conversationID)},
                      {"clientMsgID", sstr(clientMsgID)},
                      {"seq", seq},
                      {"forAll", forAll}});
    // Declared outside the try block so the limit outlives the handler, and the new exception is
    // thrown after the old one has been dealt with.
    std::optional<qint64> max;
    try {
        co_await job;
        co_return;
    } catch (const BizException& e) {
        // The data is optional, so its presence is tested before it is dereferenced below.
        if (e.status != 400 || !e.data) throw;
        max = asInteger(member(*e.data, "max"));
        if (!max) throw;
    }
    // Reached only with max set: success has returned above, and the handler rethrows in each case
    // where it finds no limit.
    throw PinLimitException(*max);
}

QCoro::Task<Json> BizApi::unpinMessage(QString conversationID, QString scope, bool all,
                                       QString clientMsgID) {
    Json body = {{"conversationID", sstr(conversationID)}};
    // The body names either everything or one message, never both. When all is true, clientMsgID
    // is ignored, so a caller may leave it empty.
    if (all)
        body["all"] = true;
    else
        body["clientMsgID"] = sstr(clientMsgID);
    body["scope"] = sstr(scope);
    return _send("POST", "/msgs/unpin", std::move(body));
}

QCoro::Task<Json> BizApi::queryMsgPins(QString conversationID, QString version) {
    auto job = _send(
        "POST", "/msgs/pins/query",
        {{"conversationID", sstr(conversationID)}, {"version", sstr(version)}, {"self", true}});
    const Json reply = co_await job;
    co_return needObject(reply);
}

QCoro::Task<MsgPage> BizApi::searchMessages(QString conversationID, qint64 before, QString kind,
                                            int limit, QString query) {
    // The two names are bound by position, quick replies first and sticker ids second. Swapping
    // them would still look right here but send each list under the other's query key.
    const auto [quickReplies, stickerIds] = stickers::stickersMatching(query);
    QString path = "/msgs/search?conv=" + q(conversationID) + "&q=" + q(query);
    // The ids of stickers and quick replies matching the query travel next to the text itself, so
    // the server is told about both. An empty list leaves its parameter out.
    if (!stickerIds.isEmpty()) path += "&st=" + encodeIdList(stickerIds);
    if (!quickReplies.isEmpty()) path += "&qr=" + encodeIdList(quickReplies);
    // The kind is a fixed word; encoded all the same so it stays one query value.
    if (!kind.isEmpty()) path += "&kind=" + q(kind);
    // Unlike in channelComments, before is always sent, even when it is 0.
    path += "&before=" + QString::number(before) + "&limit=" + QString::number(limit);
    auto job = _req("GET", path);
    const Json reply = co_await job;
    co_return MsgPage::fromJson(reply, conversationID);
}

QCoro::Task<QList<Json>> BizApi::translateMessages(QString conversationID, QString target,
                                                   QString trigger,
                                                   QList<std::pair<QString, qint64>> items) {
    // A local array named list hides the biz_json helper of that name within this method.
    Json list = Json::array();
    for (const auto& [clientMsgID, seq] : items)
        list.push_back({{"clientMsgID", sstr(clientMsgID)}, {"seq", seq}});
    auto job = _send("POST", "/msgs/translate",
                     {{"conversationID", sstr(conversationID)},
                      {"target", sstr(target)},
                      {"trigger", sstr(trigger)},
                      {"items", std::move(list)}});
    const Json reply = co_await job;
    // The result is dropped, so this call serves only as a check on "items" before the loop.
    // Without it, a malformed reply could pass for one with no translations.
    needList(reply, "items");
    QList<Json> out;
    for (const Json& item : objectList(reply, "items")) out.append(item);
    co_return out;
}

QCoro::Task<Json> BizApi::translateDraft(QString text, QString target) {
    auto job =
        _send("POST", "/msgs/translate/draft", {{"text", sstr(text)}, {"target", sstr(target)}});
    const Json reply = co_await job;
    co_return needObject(reply);
}

QCoro::Task<Json> BizApi::correctTranslation(QString conversationID, QString clientMsgID,
                                             qint64 seq, QString target, QString fix) {
    // The message is named by both clientMsgID and seq, as in reactToMessage and pinMessage, so
    // the two must belong to the same message.
    return _send("POST", "/msgs/translate/correct",
                 {{"conversationID", sstr(conversationID)},
                  {"clientMsgID", sstr(clientMsgID)},
                  {"seq", seq},
                  {"target", sstr(target)},
                  {"fix", sstr(fix)}});
}

QCoro::Task<QList<ScheduledMsg>> BizApi::scheduledMsgs(QString conversationID) {
    auto job = _req("GET", "/msgs/scheduled?conv=" + q(conversationID));
    const Json reply = co_await job;
    co_return ScheduledMsg::listFrom(reply);
}

QCoro::Task<ScheduledMsg> BizApi::addScheduledMsg(QString conversationID, QDateTime at,
                                                  ScheduleDraft content) {
    auto job =
        _send("POST", "/msgs/scheduled", scheduled_msgs::scheduleBody(conversationID, at, content));
    const Json reply = co_await job;
    co_return ScheduledMsg::fromJson(objectOrEmpty(reply));
}

// Changes the time alone. The content isn't sent, so changing the text of a scheduled message
// takes another route than this one.
QCoro::Task<Json> BizApi::rescheduleMsg(QString id, QDateTime at) {
    return _send("PUT", scheduledPath(id), {{"at", sstr(utcIsoText(at))}});
}

// Takes only the id, since the server already holds the content from addScheduledMsg.
QCoro::Task<Json> BizApi::sendScheduledNow(QString id) {
    return _req("POST", scheduledPath(id) + "/send");
}

QCoro::Task<Json> BizApi::deleteScheduledMsg(QString id) {
    return _req("DELETE", scheduledPath(id));
}

QCoro::Task<Json> BizApi::setBurn(QString conversationID, qint64 seconds) {
    return _send("PUT", "/burn/" + seg(conversationID), {{"seconds", seconds}});
}

QCoro::Task<qint64> BizApi::burnSeconds(QString conversationID) {
    auto job = _req("GET", "/burn/" + seg(conversationID));
    const Json reply = co_await job;
    // Reads the same "seconds" key that setBurn writes, so both must keep one name and one unit.
    co_return integer(reply, "seconds");
}

}  // namespace fenk::api

/*
 * Rebuilds IM message records from the rows of a back-end page. MsgPage::fromJson hands each row
 * object to messageFromRow, keeps those that can be converted and takes the cursor from the reply
 * itself.
 */
#include "api/records/msg_page.h"

#include "api/reply_reader.h"

namespace fenk {

namespace {
// Gives the member name under which the message stores its content. A type without a name here
// yields nullptr, and messageFromRow then drops the row.
const char* elementKeyOf(qint64 contentType) {
    switch (contentType) {
        case 101:
            return "textElem";
        case 102:
            return "pictureElem";
        case 103:
            return "soundElem";
        case 104:
            return "videoElem";
        case 105:
            return "fileElem";
        case 106:
            return "atTextElem";
        case 110:
            return "customElem";
        case 114:
            return "quoteElem";
        default:
            return nullptr;
    }
}
}  // namespace

namespace msg_search {

std::optional<imsdk::ImMessage> messageFromRow(const Json& row,
                                               const std::optional<QString>& conv) {
    const auto contentType = api::asInteger(api::member(row, "contentType"));
    if (!contentType) return std::nullopt;
    const char* key = elementKeyOf(*contentType);
    if (!key) return std::nullopt;
    // Rows carry the element either as an object or as its JSON text.
    const Json& raw = api::member(row, "content");
    // Parsing with exceptions off turns broken JSON text into a discarded value, which the object
    // check below rejects like any other non-object.
    const Json element =
        raw.is_string() ? Json::parse(raw.get<std::string>(), nullptr, false) : raw;
    if (!element.is_object()) return std::nullopt;
    const qint64 seq = api::integer(row, "seq");
    Json m = Json::object();
    // contains() must come first, since operator[] on a const value needs the key to exist. A row
    // without an id gets one from its seq: 42 gives "row-42", the same at each load.
    m["clientMsgID"] = row.contains("clientMsgID") && !row["clientMsgID"].is_null()
                           ? sstr(api::str(row, "clientMsgID"))
                           : "row-" + std::to_string(seq);
    m["seq"] = seq;
    m["sendID"] = sstr(api::str(row, "sendID"));
    m["senderNickname"] = sstr(api::str(row, "senderNickname"));
    m["senderFaceUrl"] = sstr(api::str(row, "senderFaceUrl"));
    m["sendTime"] = api::integer(row, "sendTime");
    m["contentType"] = *contentType;
    m["status"] = 2;
    // Without a conversation, or with an id such as "sg_12", the type is 3; any other id gives 1.
    m["sessionType"] = !conv || conv->startsWith(QLatin1String("sg_")) ? 3 : 1;
    m[key] = element;
    const Json& ex = api::member(row, "ex");
    if (ex.is_string() && !ex.get_ref<const std::string&>().empty()) m["ex"] = ex;
    return imsdk::ImMessage(std::move(m));
}

}  // namespace msg_search

MsgPage MsgPage::fromJson(const Json& reply, const std::optional<QString>& conv) {
    MsgPage page;
    if (!reply.is_object()) return page;
    for (const Json& row : api::list(reply, "messages")) {
        if (!row.is_object()) continue;
        if (auto m = msg_search::messageFromRow(row, conv)) page.messages.append(std::move(*m));
    }
    // The cursor does not depend on how many rows were kept: a page may have no messages and still
    // a next page, so the end shows in next and not in an empty list.
    page.next = api::integer(reply, "next");
    return page;
}

}  // namespace fenk

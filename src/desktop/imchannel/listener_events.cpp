/*
 * Turns one core event, given as listener kind, code and data text, into a ListenerEvent. Constant
 * tables, one per listener kind, map each code to a method name and a Form; translateListenerEvent
 * finds the row, then builds the payload as that Form dictates. The small parsers above it read
 * bad or missing JSON as defaults and throw only when a numeric member has the wrong type or
 * range. Nothing here keeps state, so events can be translated in any order.
 */
#include "desktop/imchannel/listener_events.h"

#include "util/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace fenk::imchannel {
namespace {

// How an event's "data" is built from the core's text.
enum class Form { None, Raw, Flag, Number, Decimal, MessageMap, ConnectFailed };

// A MessageMap row must set messageKey, because translateListenerEvent passes it on as a map key
// without testing for null.
struct CodeRow {
    int code;
    const char* type;
    Form form;
    const char* messageKey = nullptr;  // MessageMap only
};

// Rows with Form::None ignore whatever text came with the code. Code 2 is the one row whose event
// carries errCode and errMsg instead of data.
const CodeRow kConn[] = {
    {0, "onConnecting", Form::None},
    {1, "onConnectSuccess", Form::None},
    {2, "onConnectFailed", Form::ConnectFailed},
    {3, "onKickedOffline", Form::None},
    {4, "onUserTokenExpired", Form::None},
    {57, "onUserTokenInvalid", Form::Raw},
};
const CodeRow kUser[] = {
    {43, "onSelfInfoUpdated", Form::Raw},
    {44, "onUserStatusChanged", Form::Raw},
};
const CodeRow kFriend[] = {
    {16, "onFriendApplicationAdded", Form::Raw},
    {17, "onFriendApplicationDeleted", Form::Raw},
    {18, "onFriendApplicationAccepted", Form::Raw},
    {19, "onFriendApplicationRejected", Form::Raw},
    {20, "onFriendAdded", Form::Raw},
    {21, "onFriendDeleted", Form::Raw},
    {22, "onFriendInfoChanged", Form::Raw},
    {23, "onBlackAdded", Form::Raw},
    {24, "onBlackDeleted", Form::Raw},
};
const CodeRow kGroup[] = {
    {5, "onJoinedGroupAdded", Form::Raw},          {6, "onJoinedGroupDeleted", Form::Raw},
    {7, "onGroupMemberAdded", Form::Raw},          {8, "onGroupMemberDeleted", Form::Raw},
    {9, "onGroupApplicationAdded", Form::Raw},     {10, "onGroupApplicationDeleted", Form::Raw},
    {11, "onGroupInfoChanged", Form::Raw},         {12, "onGroupDismissed", Form::Raw},
    {13, "onGroupMemberInfoChanged", Form::Raw},   {14, "onGroupApplicationAccepted", Form::Raw},
    {15, "onGroupApplicationRejected", Form::Raw},
};
// The forms differ here because the payloads do: Flag and Number read a member of a JSON object,
// while Decimal takes the whole text as a bare number.
const CodeRow kConversation[] = {
    {25, "onSyncServerStart", Form::Flag},
    {26, "onSyncServerFinish", Form::Flag},
    {27, "onSyncServerProgress", Form::Number},
    {28, "onSyncServerFailed", Form::Flag},
    {29, "onNewConversation", Form::Raw},
    {30, "onConversationChanged", Form::Raw},
    {31, "onTotalUnreadMessageCountChanged", Form::Decimal},
    {55, "onConversationUserInputStatusChanged", Form::Raw},
};
const CodeRow kAdvancedMsg[] = {
    {32, "onRecvNewMessage", Form::MessageMap, "message"},
    {33, "onRecvC2CReadReceipt", Form::MessageMap, "msgReceiptList"},
    {35, "onNewRecvMessageRevoked", Form::MessageMap, "messageRevoked"},
    {39, "onRecvOfflineNewMessage", Form::MessageMap, "message"},
    {40, "onMsgDeleted", Form::MessageMap, "message"},
    {56, "onRecvOnlineOnlyMessage", Form::MessageMap, "message"},
};
const CodeRow kCustomBusiness[] = {
    {45, "onRecvCustomBusinessMessage", Form::Raw},
};

// N is deduced from the array, so a table can grow without a count to maintain. The code is
// compared as 64 bits and never narrowed, so 4294967296 does not match row 0.
template <size_t N>
const CodeRow* findIn(const CodeRow (&rows)[N], int64_t code) {
    for (const auto& row : rows)
        if (row.code == code) return &row;
    return nullptr;
}

// Only the table of the given kind is searched. Code 16 gives onFriendApplicationAdded for Friend
// but null for Group, even though no two tables share a number.
const CodeRow* findRow(ListenerKind kind, int64_t code) {
    // There is no default label, so compilers that check enum switches can point out a new
    // ListenerKind that has no table yet.
    switch (kind) {
        case ListenerKind::Conn:
            return findIn(kConn, code);
        case ListenerKind::User:
            return findIn(kUser, code);
        case ListenerKind::Friend:
            return findIn(kFriend, code);
        case ListenerKind::Group:
            return findIn(kGroup, code);
        case ListenerKind::Conversation:
            return findIn(kConversation, code);
        case ListenerKind::AdvancedMsg:
            return findIn(kAdvancedMsg, code);
        case ListenerKind::CustomBusiness:
            return findIn(kCustomBusiness, code);
    }
    return nullptr;
}

// The data text as a JSON object; anything else (invalid JSON, an array, a
// number, the empty text) reads as the empty object. Never throws.
Json jsonObject(const std::string& data) {
    // With exceptions off, a failed parse yields a discarded value for which is_object() is false,
    // so the single test below covers bad JSON as well as other JSON kinds.
    Json j = Json::parse(data, nullptr, /*allow_exceptions=*/false);
    return j.is_object() ? j : Json::object();
}

// A numeric member cut to its integer part; 0 when absent; a type error otherwise.
int64_t integerMember(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return 0;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_unsigned()) return static_cast<int64_t>(it->get<uint64_t>());
    if (it->is_number_float()) {
        // Truncation goes toward zero: 41.9 becomes 41 and -41.9 becomes -41.
        const double d = std::trunc(it->get<double>());
        // Casting a double outside the int64_t range is undefined behaviour. The bound 9.2e18 lies
        // just under 2^63 (about 9.223e18), so 1e19 throws here instead of reaching the cast.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            throw ListenerEventError(std::string("\"") + key + "\" is out of range");
        return static_cast<int64_t>(d);
    }
    throw ListenerEventError(std::string("\"") + key + "\" is not a number");
}

// Lenient where integerMember is strict: a missing or null member gives the empty text, and a
// non-string is written out as JSON, so 5 becomes "5".
std::string textMember(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The whole text as a decimal integer, or 0.
int64_t decimalOrZero(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // All of the text has to be consumed, so "12" gives 12 and "-3" gives -3, but "12a", " 12",
    // "+5" and a number too big for int64_t give 0.
    return (ec == std::errc() && ptr == end && !text.empty()) ? value : 0;
}

}  // namespace

// The results are string literals, so callers may keep the pointer. The empty name is reached only
// by a value outside the enumerators.
const char* eventCallName(ListenerKind kind) {
    switch (kind) {
        case ListenerKind::Conn:
            return "connectListener";
        case ListenerKind::User:
            return "userListener";
        case ListenerKind::Friend:
            return "friendListener";
        case ListenerKind::Group:
            return "groupListener";
        case ListenerKind::Conversation:
            return "conversationListener";
        case ListenerKind::AdvancedMsg:
            return "advancedMsgListener";
        case ListenerKind::CustomBusiness:
            return "customBusinessListener";
    }
    return "";
}

Value ListenerEvent::arguments() const {
    Value args = Value::map({{"type", type}});
    // These tests ask whether a part is present, not what it holds: a false flag or a progress of
    // 0 is still sent.
    if (data) args.set("data", *data);
    if (errCode) args.set("errCode", *errCode);
    if (errMsg) args.set("errMsg", *errMsg);
    return args;
}

std::optional<ListenerEvent> translateListenerEvent(ListenerKind kind, int64_t code,
                                                    const std::string& data,
                                                    const std::string& advancedMsgListenerId) {
    const CodeRow* row = findRow(kind, code);
    if (!row) return std::nullopt;
    // Positional initialisation: the order has to follow the fields of ListenerEvent (callName,
    // type, data, errCode, errMsg).
    ListenerEvent event{eventCallName(kind), row->type, std::nullopt, std::nullopt, std::nullopt};
    switch (row->form) {
        case Form::None:
            break;
        case Form::Raw:
            // The text goes on as a string without being parsed, so malformed JSON reaches the
            // client unchanged.
            event.data = Value(data);
            break;
        case Form::Flag: {
            // The object needs a name because the iterator below points into it; with a temporary
            // it would dangle.
            const Json obj = jsonObject(data);
            const auto it = obj.find("reinstalled");
            // Only a JSON true counts. A missing member, 1 or "true" all give false.
            event.data = Value(it != obj.end() && it->is_boolean() && it->get<bool>());
            break;
        }
        case Form::Number:
            // A non-numeric "progress" throws ListenerEventError out of this function, and no
            // event is produced; a missing one gives 0.
            event.data = Value(integerMember(jsonObject(data), "progress"));
            break;
        case Form::Decimal:
            event.data = Value(decimalOrZero(data));
            break;
        case Form::MessageMap:
            // For code 33 with listener id "a" this gives {"id": "a", "msgReceiptList": data}, the
            // data still being unparsed text.
            event.data = Value::map({{"id", advancedMsgListenerId}, {row->messageKey, data}});
            break;
        case Form::ConnectFailed: {
            const Json obj = jsonObject(data);
            // Both fields are set even for unreadable data, which then reads as errCode 0 with an
            // empty errMsg, so the client finds both keys in this event.
            event.errCode = integerMember(obj, "errCode");
            event.errMsg = textMember(obj, "errMsg");
            break;
        }
    }
    return event;
}

// Send progress has no ListenerKind or code row, so the call name and type are fixed here. A null
// clientMsgID stays in the map as a null value.
ListenerEvent sendProgressEvent(Value clientMsgID, int64_t progress) {
    return {"msgSendProgressListener", "onProgress",
            Value::map({{"clientMsgID", std::move(clientMsgID)}, {"progress", progress}}),
            std::nullopt, std::nullopt};
}

}  // namespace fenk::imchannel

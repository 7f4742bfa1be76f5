#pragma once
// The IM core's records that the application reads: messages, conversations,
// users, groups and group members. Each keeps the core's whole JSON object
// (see ImRecord), so unknown members survive a round trip.
#include "imsdk/im_record.h"

#include <vector>

namespace fenk::imsdk {

// Session types and message statuses of the core's numbering.
enum ImSessionType : int { kSessionSingle = 1, kSessionGroup = 3 };
enum ImMessageStatus : int { kMsgSending = 1, kMsgSent = 2, kMsgFailed = 3 };
enum ImRoleLevel : int { kRoleMember = 20, kRoleAdmin = 60, kRoleOwner = 100 };

class ImMessage : public ImRecord {
public:
    using ImRecord::ImRecord;
    std::string clientMsgID() const { return text("clientMsgID"); }
    std::string serverMsgID() const { return text("serverMsgID"); }
    int64_t createTime() const { return integer("createTime"); }
    int64_t sendTime() const { return integer("sendTime"); }
    int sessionType() const { return static_cast<int>(integer("sessionType")); }
    std::string sendID() const { return text("sendID"); }
    std::string recvID() const { return text("recvID"); }
    std::string groupID() const { return text("groupID"); }
    int contentType() const { return static_cast<int>(integer("contentType")); }
    std::string senderNickname() const { return text("senderNickname"); }
    std::string senderFaceUrl() const { return text("senderFaceUrl"); }
    int64_t seq() const { return integer("seq"); }
    bool isRead() const { return flag("isRead"); }
    int status() const { return static_cast<int>(integer("status")); }
    std::string ex() const { return text("ex"); }
    // Element records, one per kind; the empty object when the message has none.
    Json textElem() const { return object("textElem"); }
    Json pictureElem() const { return object("pictureElem"); }
    Json soundElem() const { return object("soundElem"); }
    Json videoElem() const { return object("videoElem"); }
    Json fileElem() const { return object("fileElem"); }
    Json customElem() const { return object("customElem"); }
    Json quoteElem() const { return object("quoteElem"); }
    Json atTextElem() const { return object("atTextElem"); }

    void setStatus(int status) { set("status", status); }
    void setEx(const std::string& ex) { set("ex", ex); }
};

class ImConversation : public ImRecord {
public:
    using ImRecord::ImRecord;
    std::string conversationID() const { return text("conversationID"); }
    int conversationType() const { return static_cast<int>(integer("conversationType")); }
    std::string userID() const { return text("userID"); }
    std::string groupID() const { return text("groupID"); }
    std::string showName() const { return text("showName"); }
    std::string faceURL() const { return text("faceURL"); }
    int recvMsgOpt() const { return static_cast<int>(integer("recvMsgOpt")); }
    int64_t unreadCount() const { return integer("unreadCount"); }
    int groupAtType() const { return static_cast<int>(integer("groupAtType")); }
    // The latest message as the core keeps it: a JSON text (or an object).
    std::string latestMsgText() const { return text("latestMsg"); }
    // The latest message decoded; empty when there is none or it is unreadable.
    ImMessage latestMsg() const;
    int64_t latestMsgSendTime() const { return integer("latestMsgSendTime"); }
    std::string draftText() const { return text("draftText"); }
    bool isPinned() const { return flag("isPinned"); }
    std::string ex() const { return text("ex"); }
};

class ImUser : public ImRecord {
public:
    using ImRecord::ImRecord;
    std::string userID() const { return text("userID"); }
    std::string nickname() const { return text("nickname"); }
    std::string faceURL() const { return text("faceURL"); }
    std::string ex() const { return text("ex"); }
};

class ImGroup : public ImRecord {
public:
    using ImRecord::ImRecord;
    std::string groupID() const { return text("groupID"); }
    std::string groupName() const { return text("groupName"); }
    std::string faceURL() const { return text("faceURL"); }
    int64_t memberCount() const { return integer("memberCount"); }
    std::string ownerUserID() const { return text("ownerUserID"); }
    std::string ex() const { return text("ex"); }
};

class ImGroupMember : public ImRecord {
public:
    using ImRecord::ImRecord;
    std::string groupID() const { return text("groupID"); }
    std::string userID() const { return text("userID"); }
    std::string nickname() const { return text("nickname"); }
    std::string faceURL() const { return text("faceURL"); }
    int roleLevel() const { return static_cast<int>(integer("roleLevel")); }
    bool isOwner() const { return roleLevel() == kRoleOwner; }
    bool isAdmin() const { return roleLevel() == kRoleAdmin; }
};

// A list of records from a core result text holding a JSON array; elements
// that are not objects are skipped. Throws std::invalid_argument (parseArrayText).
template <typename Record>
std::vector<Record> recordsFromText(const std::string& text) {
    std::vector<Record> out;
    for (auto& item : parseArrayText(text))
        if (item.is_object()) out.emplace_back(std::move(item));
    return out;
}

// One record from a core result text holding a JSON object; throws
// std::invalid_argument otherwise (parseObjectText).
template <typename Record>
Record recordFromText(const std::string& text) {
    return Record(parseObjectText(text));
}

}  // namespace fenk::imsdk

/*
 * Reads the message embedded in a quote or mention, and builds the notice that replaces a revoked
 * message. Both work on the message's JSON and return new messages, leaving the argument as it
 * was.
 */
#include "ui/chat/rows/quote_rules.h"

namespace fenk::ui::chat::rows {

namespace {

Json textOrNull(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json();
}

}  // namespace

std::optional<imsdk::ImMessage> quotedOf(const imsdk::ImMessage& m) {
    Json holder;
    if (m.contentType() == 114) holder = m.quoteElem();
    else if (m.contentType() == 106) holder = m.atTextElem();
    else return std::nullopt;
    auto it = holder.find("quoteMessage");
    if (it == holder.end() || !it->is_object()) return std::nullopt;
    return imsdk::ImMessage(*it);
}

QString quotedIDOf(const imsdk::ImMessage& m) {
    const auto quoted = quotedOf(m);
    return quoted ? QString::fromStdString(quoted->clientMsgID()) : QString();
}

imsdk::ImMessage revokeNotice(const imsdk::ImMessage& m, const std::optional<QString>& revokerID,
                              const std::optional<QString>& revokerNickname) {
    // Works on a copy, so every field not overwritten below survives.
    Json n = m.json().is_object() ? m.json() : Json::object();
    n["contentType"] = 2101;
    for (const char* elem : {"textElem", "pictureElem", "soundElem", "videoElem", "fileElem", "atTextElem", "quoteElem"})
        n[elem] = nullptr;
    // The detail is itself JSON text inside the JSON, hence dump(). An unknown nickname stays as a
    // null: {"revokerID":"u1","revokerNickname":null}.
    const Json detail = {{"revokerID", textOrNull(revokerID)}, {"revokerNickname", textOrNull(revokerNickname)}};
    n["notificationElem"] = Json{{"detail", detail.dump()}};
    return imsdk::ImMessage(std::move(n));
}

}  // namespace fenk::ui::chat::rows

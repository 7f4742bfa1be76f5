/*
 * Stores edits of sent messages beside the messages, by conversation and clientMsgID, in data
 * "edits", and answers which messages of a list were edited. saveEdit checks the request first,
 * then membership, the sender, the kind of message and the edit window; only when all pass does it
 * write the edit and push a notice to the members. listEdits reads the same store back for
 * members. Both get the caller's id from the authenticated route, not from the body.
 */
#include "backend/messaging/edit_routes.h"

#include "backend/program/local_server.h"
#include "backend/program/route_reply.h"

#include <QDateTime>

namespace fenk::backend::edit_routes {

namespace {

// Null stands for both an unknown conversation and one the caller is not in, so the routes answer
// the two alike. The pointer leads into the hash and holds only while no conversation is added or
// removed.
const ImService::Conversation* editConversation(LocalServer& server, const QString& id, const QString& me) {
    auto it = server.im.conversations.constFind(id);
    if (it == server.im.conversations.constEnd() || !it->members.contains(me)) return nullptr;
    return &*it;
}

// The kinds whose text or caption can be edited: text, rich text, quote, captioned media.
bool editableContent(int type) {
    return type == 101 || type == 106 || type == 114 || type == 102 || type == 104 || type == 105;
}

bool captionedContent(int type) {
    return type == 102 || type == 104 || type == 105;
}

// A view-once picture or video shows no caption, so it has none to edit.
bool viewOnceMessage(const Json& m) {
    // Parsing without exceptions turns a broken "ex" into a discarded value, which is no object,
    // so the message counts as not view-once.
    const Json ex = Json::parse(m.value("ex", std::string()), nullptr, false);
    return ex.is_object() && ex.value("once", Json()) == Json(true);
}

// Creates the missing levels, so a mere query also leaves an empty object for its conversation.
Json& editStore(LocalServer& server, const QString& conversationID) {
    Json& all = server.data["edits"];
    if (!all.is_object()) all = Json::object();
    Json& conv = all[conversationID.toStdString()];
    if (!conv.is_object()) conv = Json::object();
    return conv;
}

HttpReply saveEdit(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    const QString convID = bodyText(body, "conversationID");
    const QString text = bodyText(body, "text");
    const Json seqValue = body.value("seq", Json());
    if (convID.isEmpty() || convID.size() > 200) return routeRefusal("conversationID is missing", 400);
    if (!seqValue.is_number_integer() || seqValue.get<qint64>() < 1)
        return routeRefusal("seq must be a positive number", 400);
    if (text.size() > kMaxEditText) return routeRefusal("text must hold 1 to 8000 characters", 400);
    const auto* conv = editConversation(server, convID, me);
    if (!conv) return routeRefusal("not a member of the conversation", 403);
    const auto m = server.relay.messageAt(convID, seqValue.get<qint64>());
    if (!m || !m->is_object()) return routeRefusal("no such message", 404);
    if (m->value("sendID", std::string()) != me.toStdString())
        return routeRefusal("only the sender edits a message", 403);
    const int type = m->value("contentType", 0);
    if (!editableContent(type)) return routeRefusal("this message cannot be edited", 400);
    if (captionedContent(type)) {
        // An empty caption removes it; the media stays.
        if (viewOnceMessage(*m)) return routeRefusal("this message cannot be edited", 400);
        // Counts code points, so an emoji made of two UTF-16 units counts once; outer spaces are
        // left out of the count but are still stored.
        if (text.trimmed().toUcs4().size() > kMaxCaption)
            return routeRefusal("a caption holds at most 1024 characters", 400);
    } else if (text.trimmed().isEmpty()) {
        return routeRefusal("text must hold 1 to 8000 characters", 400);
    }
    // Without an "edit" object in the configuration, editing is on with a window of 5 minutes.
    const Json edit = server.pub.config.value("edit", Json::object());
    const bool enabled = !edit.is_object() || edit.value("enabled", true);
    const qint64 minutes = edit.is_object() && edit.value("minutes", Json()).is_number_integer()
                               ? edit["minutes"].get<qint64>()
                               : 5;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!enabled) return routeRefusal("editing is switched off", 403);
    // With 5 minutes the limit is 300,000 ms, and exactly that age still passes. A message without
    // sendTime counts as sent at 0, which is far too old for any ordinary window.
    if (now - m->value("sendTime", qint64(0)) > minutes * 60'000)
        return routeRefusal("the edit window has passed", 403);
    const std::string clientMsgID = m->value("clientMsgID", std::string());
    // A later edit of the same message replaces the earlier one; no history is kept.
    editStore(server, convID)[clientMsgID] = Json{{"text", text.toStdString()}, {"editedAt", now}};
    const Json notice = {{"key", "tavro.edit"},
                         {"data", {{"conversationID", convID.toStdString()},
                                   {"clientMsgID", clientMsgID},
                                   {"text", text.toStdString()},
                                   {"editedAt", now}}}};
    // The sender is in the list too and gets the same notice.
    for (const QString& member : conv->members) server.relay.pushNotice(member, notice);
    return HttpReply::json({{"editedAt", now}});
}

HttpReply listEdits(LocalServer& server, const HttpRequest& r, const QString& me) {
    const Json body = r.json();
    if (!body.is_object()) return routeRefusal("the body is not a JSON object", 400);
    const QString convID = bodyText(body, "conversationID");
    if (!editConversation(server, convID, me)) return routeRefusal("not a member of the conversation", 403);
    const Json ids = body.value("clientMsgIDs", Json());
    if (!ids.is_array() || ids.size() > size_t(kMaxEditIDs))
        return routeRefusal("clientMsgIDs must be a list of at most 200 ids", 400);
    const Json& stored = editStore(server, convID);
    Json edits = Json::object(), at = Json::object();
    for (const Json& id : ids) {
        if (!id.is_string()) continue;
        auto it = stored.find(id.get<std::string>());
        // Ids without an edit are missing from both maps instead of failing the query.
        if (it == stored.end() || !it->is_object()) continue;
        edits[id.get<std::string>()] = it->value("text", std::string());
        at[id.get<std::string>()] = it->value("editedAt", qint64(0));
    }
    return HttpReply::json({{"edits", edits}, {"editedAt", at}});
}

}  // namespace

void install(LocalServer& server) {
    // The handlers keep a reference to server, so it must outlive its routes.
    server.addAuthed("POST", QStringLiteral("/biz/msgs/edit"),
                     [&server](const HttpRequest& r, const QString& me) { return saveEdit(server, r, me); });
    server.addAuthed("POST", QStringLiteral("/biz/msgs/edits"),
                     [&server](const HttpRequest& r, const QString& me) { return listEdits(server, r, me); });
}

}  // namespace fenk::backend::edit_routes

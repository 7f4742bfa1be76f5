#pragma once
// Drafts of closed chats. The IM core stores a draft only while the session
// is ready; one left while reconnecting is kept here and stored as soon as
// the session is ready again, so text typed offline is never lost.
#include <QString>

#include <optional>

namespace fenk {
class Im;
}

namespace fenk::chat_drafts {

// Stores text as the conversation's draft now, or once Im is ready.
void save(Im& im, const QString& conversationID, const QString& text);
// A draft still waiting to be stored, which the chat shows instead of the core's.
std::optional<QString> waiting(const QString& conversationID);

}  // namespace fenk::chat_drafts

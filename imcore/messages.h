#pragma once
// The incoming-message path, shared by the transport and the control interface.
#include "imcore/core.h"

namespace fenk::imcore {

// Completes, stores and files a message that arrived from someone, and raises
// the events a core raises for it: new message, conversation changed (or new)
// and the new total unread count. Runs with the data lock held. Returns the
// stored record, or an error outcome's text in "error".
Json receiveIncoming(Core& core, Json message);

// Applies what a server pushed: "msg" (as receiveIncoming), "read" (the
// reader's receipt), "revoke", "friendRequest" and "group" (member changes).
// Runs with the data lock held.
void applyPushed(Core& core, const Json& frame);

// {conversationID: the highest seq the server gave a message stored here},
// for fetching only what came after.
Json knownSeqs(Core& core);

}  // namespace fenk::imcore

#pragma once
// The incoming-message path, shared by the transport and the control interface.
#include "imcore/core.h"

namespace fenk::imcore {

// Completes, stores and files a message that arrived from someone, and raises
// the events a core raises for it: new message, conversation changed (or new)
// and the new total unread count. Runs with the data lock held. Returns the
// stored record, or an error outcome's text in "error".
Json receiveIncoming(Core& core, Json message);

}  // namespace fenk::imcore

/*
 * Derives the conversation id from the message's own fields.
 */
#include "im/kinds/conversation_id.h"

namespace fenk::msg_rules {

QString conversationIdOf(const kinds::Msg& m) {
    if (kinds::num(m, "sessionType", 0) == 1) {
        QString a = kinds::str(m, "sendID"), b = kinds::str(m, "recvID");
        // Sorted, so u2 writing to u1 and u1 answering both give "si_u1_u2".
        if (b < a) std::swap(a, b);
        return "si_" + a + "_" + b;
    }
    return "sg_" + kinds::str(m, "groupID");
}

}  // namespace fenk::msg_rules

#pragma once
// msg_rules::liteOf without the copy of the message: the fields the
// timeline's run and day rules read, for code that asks per painted row.
#include "im/kinds/msg_rules.h"

namespace fenk::msg_rules {

MsgLite runLiteOf(const Msg& m);

}  // namespace fenk::msg_rules

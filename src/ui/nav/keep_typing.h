#pragma once
// Counts chats picked by the user; the shown chat's composer takes the
// keyboard focus on every change.
#include "util/observable.h"

namespace fenk::keep_typing {

Observable<int>& chatPicked();

}  // namespace fenk::keep_typing

#pragma once
// What runs before an account stops here (sign-out, forced sign-out, switch,
// another sign-in): the session awaits it first, while the account's token
// still counts. The app sets it (its calls end); unset, nothing runs.
#include <qcoro/qcorotask.h>

#include <functional>

namespace fenk::account_exit {

std::function<QCoro::Task<>()>& endCalls();

}  // namespace fenk::account_exit

#pragma once
// The name a call shows for a user: a friend's remark, else their nickname,
// else the user id; a stranger's public nickname, else the id.
#include <qcoro/qcorotask.h>
#include <QString>

namespace fenk {
class Im;
}

namespace fenk::calls::call_service {

QCoro::Task<QString> callPeerName(Im& im, QString userID);

}  // namespace fenk::calls::call_service

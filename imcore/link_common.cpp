/*
 * Asks the server with the data lock released, then checks the login again before the caller may
 * use the answer.
 */
#include "imcore/link_ops.h"
#include "imcore/records.h"

namespace fenk::imcore {

Outcome askServer(Core& core, const Json& frame) {
    auto link = core.link();
    const Outcome answer = core.unlocked([&] { return link->request(frame); });
    if (answer.errCode != 0) return answer;
    if (auto e = needLogin(core)) return *e;
    return answer;
}

}  // namespace fenk::imcore

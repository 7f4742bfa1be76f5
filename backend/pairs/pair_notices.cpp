#include "backend/pairs/pair_notices.h"

#include "backend/program/local_server.h"

namespace fenk::backend {

void tellPairChange(LocalServer& server, const std::string& me, const std::string& peer, const PairChange& change) {
    const QString from = QString::fromStdString(me), to = QString::fromStdString(peer);
    if (!change.op.empty()) {
        // Readers take "to" as the kind a proposal asks for; the chat itself names the people.
        Json tip = {{"type", "fenk.couple"}, {"op", change.op}};
        if (!change.kind.empty()) tip[change.op == "propose" ? "to" : "kind"] = change.kind;
        if (!change.since.empty()) tip["since"] = change.since;
        server.relay.writeTip(from, to, tip);
    }
    const Json notice = {{"key", "tavro.pairs"}, {"op", change.op}, {"by", me}};
    server.relay.pushNotice(from, notice);
    server.relay.pushNotice(to, notice);
}

}  // namespace fenk::backend

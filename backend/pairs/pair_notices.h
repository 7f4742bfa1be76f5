#pragma once
// What both people of a pair are told when it changes: a couple tip in
// their one-to-one chat (invite, accept, decline, cancel, propose, end) and
// the pairs notice ("tavro.pairs") that makes each side reload its pairs.
#include "util/json.h"

#include <string>

namespace fenk::backend {

class LocalServer;

struct PairChange {
    std::string op{};  // a tip's op; empty: the notice only
    std::string kind{}, since{};
};

void tellPairChange(LocalServer& server, const std::string& me, const std::string& peer, const PairChange& change);

}  // namespace fenk::backend

#pragma once
// The guess counters kept in the program's data (data "guessLimits"), so they
// are saved with it and survive a restart.
#include "backend/accounts/guess_limiter.h"

namespace fenk::backend {

class ProgramGuessStore : public GuessStore {
public:
    // data must hold "guessLimits" already: adding a key later moves the others.
    explicit ProgramGuessStore(Json& data) : data_(data) {}
    Json load() override {
        const auto it = data_.find("guessLimits");
        return it != data_.end() && it->is_object() ? *it : Json::object();
    }
    void save(const Json& counters) override { data_["guessLimits"] = counters; }

private:
    Json& data_;
};

}  // namespace fenk::backend

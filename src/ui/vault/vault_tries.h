#pragma once
// The limit on wrong vault passwords: every fifth wrong one in a row starts a
// 60-second wait. One instance per run of the app, in memory only, shared by
// every vault view; time comes from the app clock.
#include <QtGlobal>

#include <optional>

namespace fenk::ui::vault {

class VaultTries {
public:
    static constexpr int kTries = 5;
    static constexpr qint64 kWaitMs = 60'000;

    void wrong();
    void right();
    // Milliseconds of the current wait left; 0 when none.
    qint64 waitLeft();
    int count() const { return count_; }

private:
    int count_ = 0;
    std::optional<qint64> until_;
};

VaultTries& vaultTries();

// Whole seconds of a wait, rounded up.
int waitSeconds(qint64 ms);

}  // namespace fenk::ui::vault

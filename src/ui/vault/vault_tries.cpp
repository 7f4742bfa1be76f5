/*
 * Wrong passwords raise a counter; at the limit it is traded for a deadline, which is dropped when
 * waitLeft() finds it passed.
 */
#include "ui/vault/vault_tries.h"

#include "engine/clock.h"

namespace fenk::ui::vault {

void VaultTries::wrong() {
    if (++count_ < kTries) return;
    count_ = 0;
    until_ = Clock::I().nowMs() + kWaitMs;
}

void VaultTries::right() {
    count_ = 0;
    until_.reset();
}

qint64 VaultTries::waitLeft() {
    if (!until_) return 0;
    const qint64 left = *until_ - Clock::I().nowMs();
    if (left > 0) return left;
    until_.reset();
    return 0;
}

VaultTries& vaultTries() {
    static VaultTries tries;
    return tries;
}

// 1 and 1000 give 1, 1001 gives 2.
int waitSeconds(qint64 ms) { return int((ms + 999) / 1000); }

}  // namespace fenk::ui::vault

#pragma once
// The vault's temporary folder, "vault-open" inside the app's private
// temporary folder (per profile, never the shared /tmp): decrypted files being
// viewed or saved, sealed files on their way up or down. The folder is the
// owner's only (0700), its files too (0600). It is wiped when the app starts,
// when a vault view starts, at every lock and when the app quits.
#include <QString>

namespace fenk::ui::vault {

// The folder's path (not made).
QString vaultTempDir();
// Makes the folder (owner only) and returns its path; empty when it cannot.
QString ensureVaultTempDir();
// Deletes the folder and all in it; failures are ignored.
void wipeVaultTemp();
// The same on a worker (not awaited), so a lock never waits for the disk.
void wipeVaultTempSoon();

}  // namespace fenk::ui::vault

#pragma once
// The encrypted vault in the running app: the Me tab's vault row opens the
// vault page over the signed-in account (sealed files uploaded through the
// IM core as note media are), and decrypted leftovers are wiped at start and
// at exit.
namespace fenk::app {
void wireVault();
}

#pragma once
// What the fenk-backend program keeps: accounts (passwords only as salted
// hashes), the public configuration and language packs, and the demo data
// (friends, groups, conversations, the relayed messages as "history"). Filled
// from a seed file on a first start; kept in the store (backend/store) since.
// The whole-state JSON form is what older programs saved: it is read once
// to fill a new store (program_store.h).
#include "backend/accounts/account_service.h"
#include "backend/public_service.h"

#include <QList>
#include <QString>
#include <optional>

namespace fenk::backend {

// A seeded account as printed at start: the password is the demo one from the seed.
struct DemoAccount {
    QString userID, username, email, nickname, password;
};

// Adds the seed's accounts (the client's MD5 of each password, then salted and
// hashed), configuration, packs and demo data. Throws std::runtime_error on a
// seed that is not an object or has a user without id or password.
QList<DemoAccount> applySeed(const Json& seed, AccountService& accounts, PublicService& pub,
                             Json& data);

// The whole state as JSON, and back. restoreState throws std::runtime_error on
// a state that is not one of ours.
Json saveState(AccountService& accounts, const PublicService& pub, const Json& data);
void restoreState(const Json& state, AccountService& accounts, PublicService& pub, Json& data);

// One account as the store keeps it (passwords as salted hashes; the
// record's form is accountRecord's), added in the next place.
void restoreAccount(const Json& record, AccountService& accounts);
// One device session as the store keeps it (token digests only), and back.
Json sessionRecord(const DeviceSession& session);
std::optional<DeviceSession> sessionOf(const Json& record);

// A JSON file; nullopt when it cannot be read or parsed, is larger than
// kMaxJsonFileBytes or nests deeper than kMaxJsonDepth (error says why).
constexpr qint64 kMaxJsonFileBytes = 512LL * 1024 * 1024;
constexpr int kMaxJsonDepth = 64;
std::optional<Json> readJsonFile(const QString& path, QString* error = nullptr);
// Writes atomically (a temporary file renamed into place); false on failure.
bool writeJsonFile(const QString& path, const Json& value);

}  // namespace fenk::backend

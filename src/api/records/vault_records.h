#pragma once
// The encrypted vault's records as the back end keeps them: the wrapped vault
// key and, per item, where its encrypted file and thumbnail are.
#include "util/json.h"

#include <QList>
#include <QString>

namespace fenk::api {

struct VaultKey {
    static constexpr qint64 kDefaultIterations = 200000;
    QString salt;
    qint64 iter = kDefaultIterations;
    QString wrapped;
    static VaultKey fromJson(const Json& j);
    // {"salt", "iter", "wrapped"}
    Json toJson() const;
};

struct VaultItem {
    QString id;
    QString blob;   // address of the encrypted file
    QString thumb;  // address of the encrypted thumbnail, or empty
    QString meta;   // the encrypted metadata
    qint64 size = 0;
    qint64 createdAt = 0;
    static VaultItem fromJson(const Json& j);
    // The reply's "items"; entries whose id has an empty text form are skipped.
    static QList<VaultItem> listFrom(const Json& reply);
};

}  // namespace fenk::api

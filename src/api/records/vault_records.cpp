#include "api/records/vault_records.h"

#include "api/errors.h"
#include "api/reply_reader.h"

namespace fenk::api {

VaultKey VaultKey::fromJson(const Json& j) {
    VaultKey k;
    k.salt = str(j, "salt");
    // The count is the record's own: a record whose count is not a number is
    // damaged, and deriving with a guess would only look like a wrong password.
    const Json& iter = member(j, "iter");
    if (!iter.is_null()) {
        const auto n = asInteger(iter);
        if (!n) throw BadReply(QStringLiteral("\"iter\" of the vault key is not a number"));
        k.iter = *n;
    }
    k.wrapped = str(j, "wrapped");
    return k;
}

Json VaultKey::toJson() const {
    return {{"salt", salt.toStdString()}, {"iter", iter}, {"wrapped", wrapped.toStdString()}};
}

VaultItem VaultItem::fromJson(const Json& j) {
    return {str(j, "id"),         str(j, "blob"),         str(j, "thumb"), str(j, "meta"),
            integer(j, "size", 0), integer(j, "createdAt", 0)};
}

QList<VaultItem> VaultItem::listFrom(const Json& reply) {
    QList<VaultItem> out;
    for (const Json& item : list(reply, "items")) {
        if (str(item, "id").isEmpty()) continue;
        out.append(fromJson(item));
    }
    return out;
}

}  // namespace fenk::api

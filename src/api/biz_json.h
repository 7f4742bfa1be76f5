#pragma once
// Small JSON helpers shared by the REST operation families.
#include "api/reply_reader.h"
#include "util/json.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace fenk::api::biz_json {

inline Json textsJson(const QStringList& texts) {
    Json out = Json::array();
    for (const QString& t : texts) out.push_back(sstr(t));
    return out;
}

inline Json integersJson(const QList<qint64>& values) {
    Json out = Json::array();
    for (qint64 v : values) out.push_back(v);
    return out;
}

// A reply without body reads as an empty object; any other shape must be one.
inline Json objectOrEmpty(const Json& reply) {
    if (reply.is_null()) return Json::object();
    return needObject(reply);
}

// The member's entries with keys and values in text form; empty when absent.
inline QMap<QString, QString> textMap(const Json& record, std::string_view key) {
    QMap<QString, QString> out;
    for (const auto& [k, v] : object(record, key).items())
        out.insert(QString::fromStdString(k), textOf(v));
    return out;
}

// The member's list, every element required to be an object; empty when absent.
inline const Json& objectList(const Json& record, std::string_view key) {
    const Json& items = list(record, key);
    for (const Json& item : items)
        if (!item.is_object())
            throw BadReply(QStringLiteral("\"%1\" holds a non-object")
                               .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return items;
}

}  // namespace fenk::api::biz_json

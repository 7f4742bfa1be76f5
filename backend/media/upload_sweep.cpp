#include "backend/media/upload_sweep.h"

#include "backend/program/local_server.h"
#include "engine/clock.h"
#include "util/json_safe.h"

#include <QRegularExpression>

namespace fenk::backend::upload_sweep {

void collectFileIds(const Json& value, QSet<QString>& into) {
    static const QRegularExpression kFile(QStringLiteral("/im-api/third/files/([0-9a-f]{32})/"));
    if (value.is_string()) {
        auto it = kFile.globalMatch(QString::fromStdString(value.get<std::string>()));
        while (it.hasNext()) into.insert(it.next().captured(1));
    } else if (value.is_object() || value.is_array()) {
        for (const Json& v : value) collectFileIds(v, into);
    }
}

QStringList stale(const std::vector<std::pair<std::string, Json>>& files, const QSet<QString>& used, qint64 now) {
    QStringList out;
    for (const auto& [id, meta] : files) {
        const QString name = QString::fromStdString(jsafe::text(meta, "name"));
        if (!name.startsWith(QLatin1String("moment-"))) continue;
        if (now - jsafe::integer(meta, "at") < kKeepMs) continue;
        const QString key = QString::fromStdString(id);
        if (!used.contains(key)) out << key;
    }
    return out;
}

int sweep(LocalServer& server, qint64 now) {
    QSet<QString> used;
    for (const char* kind : {"stories", "momentPosts", "moments"})
        if (const auto it = server.data.find(kind); it != server.data.end()) collectFileIds(*it, used);
    const QStringList ids = stale(server.store.records(".files"), used, now);
    for (const QString& id : ids) server.files.remove(id);
    return int(ids.size());
}

void install(LocalServer& server) {
    LocalServer* s = &server;
    // Tied to the server: it stops when the server goes.
    Clock::I().periodic(kEveryMs, s, [s] { sweep(*s, Clock::I().nowMs()); });
}

}  // namespace fenk::backend::upload_sweep

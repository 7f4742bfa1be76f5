#include "backend/media/upload_sweep.h"

#include "backend/moments/moments_book.h"
#include "backend/moments/moments_routes.h"
#include "backend/program/local_server.h"
#include "backend/stories/story_routes.h"
#include "engine/clock.h"
#include "util/json_safe.h"

#include <string_view>

namespace fenk::backend::upload_sweep {

namespace {

bool isHex32(std::string_view s) {
    if (s.size() != 32) return false;
    for (const char ch : s)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

void collectFrom(const std::string& text, QSet<QString>& into) {
    static constexpr std::string_view kMarker = "/im-api/third/files/";
    // A plain search: most texts name no file, and each text was once made a
    // QString and run through a pattern, a second's work over a year of posts.
    for (size_t at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, at + 1)) {
        const size_t id = at + kMarker.size();
        if (id + 33 > text.size() || text[id + 32] != '/') continue;
        const std::string_view candidate(text.data() + id, 32);
        if (isHex32(candidate)) into.insert(QString::fromLatin1(candidate.data(), 32));
    }
}

}  // namespace

void collectFileIds(const Json& value, QSet<QString>& into) {
    if (value.is_string()) {
        collectFrom(value.get_ref<const std::string&>(), into);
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
    const auto files = server.store.records(".files");
    // The posts are read only when some upload is old enough to go.
    if (stale(files, {}, now).isEmpty()) return 0;
    QSet<QString> used;
    if (const auto it = server.data.find("moments"); it != server.data.end()) collectFileIds(*it, used);
    momentsBookOf(server).collectFileIds(used);
    story_routes::collectFileIds(server, used);
    const QStringList ids = stale(files, used, now);
    for (const QString& id : ids) server.files.remove(id);
    return int(ids.size());
}

void install(LocalServer& server) {
    LocalServer* s = &server;
    // Tied to the server: it stops when the server goes.
    Clock::I().periodic(kEveryMs, s, [s] { sweep(*s, Clock::I().nowMs()); });
}

}  // namespace fenk::backend::upload_sweep

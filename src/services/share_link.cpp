/*
 * Recognises the app's own links and builds the public ones. Scanned text is parsed as a URL,
 * checked against the accepted hosts, split into path segments and matched to a kind whose value
 * must fit a fixed pattern. The accepted hosts are shared by the whole process, and setLinkHosts
 * replaces them for later calls. Sign-out notices are unpacked here too, through nested JSON text.
 */
#include "services/share_link.h"

#include "api/origin.h"
#include "util/json_safe.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace fenk::share_link {
namespace {

LinkHosts& hosts() {
    static LinkHosts h{QUrl(), QStringLiteral("zolva.app")};
    return h;
}

bool matches(const char* pattern, const QString& text) {
    // Patterns use \A and \z because $ would also match before a final newline.
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}
bool isRef(const QString& s) {
    return matches("\\A[A-Za-z0-9_]{4,32}\\z", s);
}
bool isToken(const QString& s) {
    return matches("\\A[A-Za-z0-9_-]{8,}\\z", s);
}
bool isLogin(const QString& s) {
    return matches("\\A[a-f0-9]{48}\\z", s);
}
bool isNoteID(const QString& s) {
    return matches("\\A[a-f0-9]{24}\\z", s);
}
bool isStartParam(const QString& s) {
    return matches("\\A[A-Za-z0-9_-]{1,64}\\z", s);
}

int effectivePort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https")  ? 443
                    : scheme == QLatin1String("http") ? 80
                                                      : -1);
}

bool isOurs(const QUrl& url) {
    const LinkHosts h = linkHosts();
    const QString host = url.host().toLower();
    if (url.scheme().toLower() == h.backendBase.scheme().toLower() &&
        host == h.backendBase.host().toLower() &&
        effectivePort(url) == effectivePort(h.backendBase))
        return true;
    const QString web = h.webHost.toLower();
    // The public host takes https with no port written; even an explicit :443 fails here, unlike
    // in the back end comparison above.
    return url.scheme().toLower() == QLatin1String("https") && url.port() == -1 &&
           (host == web || host == QStringLiteral("www.") + web);
}

std::optional<QUrl> parseOurs(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !isOurs(url)) return std::nullopt;
    return url;
}

QStringList rawSegments(const QUrl& url) {
    // Only one leading slash is removed and empty segments are kept: "/u/alice/" gives "u",
    // "alice", "".
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith('/')) path.remove(0, 1);
    return path.isEmpty() ? QStringList() : path.split('/');
}

// A map unchanged, JSON text decoded (text holding JSON text is unwrapped too), else nothing.
std::optional<Json> asObject(const Json& v, int depth = 0) {
    if (v.is_object()) return v;
    // The depth limit bounds the recursion: text at depths 0 to 8 is decoded, so an object may sit
    // under at most nine layers.
    if (!v.is_string() || depth > 8) return std::nullopt;
    const Json decoded = Json::parse(v.get<std::string>(), nullptr, false);
    if (decoded.is_discarded()) return std::nullopt;
    return asObject(decoded, depth + 1);
}

QString encodeComponent(const QString& s) {
    // "/", "?" and "#" are escaped, so a reference stays one path segment: "a/b" becomes "a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(s, "!~*'()"));
}

}  // namespace

LinkHosts linkHosts() {
    LinkHosts h = hosts();
    // Filled in on the copy, so the stored base stays empty and a later change of the origin
    // setting is followed.
    if (h.backendBase.isEmpty()) h.backendBase = api::Origin::get();  // the API origin setting
    return h;
}
void setLinkHosts(LinkHosts h) {
    hosts() = std::move(h);
}

std::optional<ParsedLink> parseScanned(const QString& text) {
    const auto url = parseOurs(text);
    if (!url) return std::nullopt;
    const QStringList raw = rawSegments(*url);
    QStringList s = raw;
    // Page links ignore empty segments, so "/bot-square/" works. Links with a value use raw, where
    // word and value must be the first two segments.
    s.removeAll(QString());

    if (s == QStringList{"group-invites"}) return ParsedLink{"groupInvites", ""};
    if (!s.isEmpty() && s[0] == QLatin1String("my-bots")) {
        if (s.size() == 1) return ParsedLink{"myBots", ""};
        if (s.size() == 2 && s[1] == QLatin1String("new")) return ParsedLink{"myBotsNew", ""};
        if (s.size() == 2 && isRef(s[1])) return ParsedLink{"myBot", s[1]};
        return std::nullopt;
    }
    if (s == QStringList{"bot-square"}) return ParsedLink{"botSquare", ""};

    // Segments after the second are ignored: "/u/alice/x" still gives user "alice".
    if (raw.size() < 2) return std::nullopt;
    const QString& word = raw[0];
    const QString& value = raw[1];
    if (word == QLatin1String("u") && isRef(value)) return ParsedLink{"user", value};
    if (word == QLatin1String("join") && isToken(value)) return ParsedLink{"group", value};
    if (word == QLatin1String("c") && isRef(value)) return ParsedLink{"channel", value};
    if (word == QLatin1String("ql") && isLogin(value)) return ParsedLink{"login", value};
    if (word == QLatin1String("note") && isNoteID(value)) return ParsedLink{"note", value};
    return std::nullopt;
}

std::optional<QString> startGroupParam(const QString& text) {
    const auto link = parseScanned(text);
    if (!link || link->kind != QLatin1String("user")) return std::nullopt;
    // parseScanned returns no query, so the same trimmed text is parsed again.
    const QUrlQuery query(QUrl(text.trimmed()));
    if (!query.hasQueryItem(QStringLiteral("startgroup"))) return std::nullopt;
    const QString param = query.queryItemValue(QStringLiteral("startgroup"), QUrl::FullyDecoded);
    // Also refuses a present but empty parameter, since the pattern needs at least one character.
    if (!isStartParam(param)) return std::nullopt;
    return param;
}

bool opensInApp(const std::optional<ParsedLink>& link) {
    // User, group and login links are left out, so they give false, as does nullopt.
    static const QStringList kinds = {"groupInvites", "channel",   "myBots", "myBotsNew",
                                      "myBot",        "botSquare", "note"};
    return link && kinds.contains(link->kind);
}

QString channelLink(const QString& ref) {
    // Both values go in with one arg call, so percent sequences in the encoded reference are not
    // taken for place markers.
    return QStringLiteral("https://%1/c/%2").arg(hosts().webHost, encodeComponent(ref));
}

QString profileLink(const QString& userName, const QString& userID) {
    return QStringLiteral("https://%1/u/%2")
        .arg(hosts().webHost, encodeComponent(userName.isEmpty() ? userID : userName));
}

bool isEmail(const QString& text) {
    return matches("\\A[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z", text.trimmed());
}

QStringList logoutTargets(const Json& payload) {
    auto obj = asObject(payload);
    // A notice may come wrapped as text under "detail"; the inner object then replaces the outer
    // one, and its key is checked.
    if (obj && obj->contains("detail") && (*obj)["detail"].is_string())
        obj = asObject((*obj)["detail"]);
    if (!obj || jsafe::member(*obj, "key") != Json("tavro.session")) return {};
    const auto data = asObject(jsafe::member(*obj, "data"));
    if (!data) return {};
    const auto ids = data->find("deviceIDs");
    if (ids == data->end() || !ids->is_array()) return {};
    QStringList out;
    for (const auto& e : *ids)
        if (e.is_string()) out << qstr(e.get<std::string>());
    return out;
}

}  // namespace fenk::share_link

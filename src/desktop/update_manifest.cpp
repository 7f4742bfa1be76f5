/*
 * Turns a manifest's text into a decision: parses the JSON, compares versions, picks the asset for
 * a platform and checks a file against its digest. fetchUpdateManifest tries the addresses in
 * order and hands each text to UpdateManifest::parse, which builds its assets through
 * UpdateAsset::fromJson. The updater then asks shouldOffer and assetFor about the result. No state
 * is kept between calls, but the accepted download addresses follow the updater's current origin.
 */
#include "desktop/update_manifest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "api/reply_reader.h"
#include "desktop/updater.h"

namespace fenk {

namespace version {
namespace {
// Drops non-digits from each dot-separated part, so "v1.4" gives {1, 4}. Eighteen digits fit a
// qint64 whatever they are, so the conversion cannot overflow.
std::vector<qint64> partsOf(const QString& v) {
    static const QRegularExpression nonDigits("[^0-9]");
    std::vector<qint64> parts;
    for (QString p : v.split('.')) parts.push_back(p.remove(nonDigits).left(18).toLongLong());
    return parts;
}
}  // namespace

bool isNewer(const QString& a, const QString& b) {
    const auto pa = partsOf(a), pb = partsOf(b);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}
}  // namespace version

namespace update_manifest {

bool isAllowedDownloadUrl(const QString& url) {
    if (url.startsWith("https://")) return true;
    const QUrl origin = Updater::updateOrigin();
    const bool loopbackHttp =
        origin.scheme() == "http" && (origin.host() == "127.0.0.1" || origin.host() == "localhost");
    // The added slash ends the match at the origin itself; without it an origin on port 8080 would
    // also admit port 80801.
    return loopbackHttp && url.startsWith(origin.toString(QUrl::StripTrailingSlash) + "/");
}

bool shouldOffer(const UpdateManifest& m, const QString& current, bool manual,
                 const QString& skipped) {
    // A skip hides only that exact version, and only from an automatic check while the update is
    // not mandatory.
    if (!version::isNewer(m.version, current)) return false;
    return manual || m.mustUpdate(current) || m.version != skipped;
}

bool fileSha256Matches(const QString& path, const QString& expected) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error counts as a mismatch, just like a file that cannot be opened.
    if (!hash.addData(&file)) return false;
    return QString::fromLatin1(hash.result().toHex()) == expected.toLower();
}

}  // namespace update_manifest

std::optional<UpdateAsset> UpdateAsset::fromJson(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    const auto url = v.find("url"), sha = v.find("sha256");
    if (url == v.end() || sha == v.end() || !url->is_string() || !sha->is_string())
        return std::nullopt;
    UpdateAsset a{qstr(url->get<std::string>()), qstr(sha->get<std::string>()), 0};
    // Checked while parsing, so an asset with a disallowed address never gets into a parsed
    // manifest.
    if (!update_manifest::isAllowedDownloadUrl(a.url)) return std::nullopt;
    a.size = api::integer(v, "size");
    return a;
}

std::optional<UpdateManifest> UpdateManifest::parse(const QString& text) {
    // With exceptions turned off (the false), malformed text gives a discarded value instead of a
    // throw.
    const Json doc = Json::parse(sstr(text), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return std::nullopt;
    UpdateManifest m;
    m.version = qstr(version->get<std::string>());
    // A member of the wrong type rejects the whole manifest.
    auto text_of = [&](const char* key, QString& out) {
        const auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        out = qstr(it->get<std::string>());
        return true;
    };
    if (!text_of("notes", m.notes) || !text_of("minVersion", m.minVersion)) return std::nullopt;
    if (const auto size = doc.find("size");
        size != doc.end() && !size->is_null() && !size->is_number())
        return std::nullopt;
    m.force = api::flag(doc, "force");
    // An entry that is not a valid asset is kept as nullopt and does not reject the manifest;
    // assetFor passes over it.
    if (const auto abis = doc.find("abis"); abis != doc.end() && abis->is_object())
        for (const auto& [abi, value] : abis->items())
            m.abis[qstr(abi)] = UpdateAsset::fromJson(value);
    m.asset = UpdateAsset::fromJson(doc);
    return m;
}

// The order of wanted is the order of preference; the top-level asset is the fallback.
std::optional<UpdateAsset> UpdateManifest::assetFor(const QStringList& wanted) const {
    for (const QString& abi : wanted)
        if (const auto it = abis.find(abi); it != abis.end() && it->second) return it->second;
    return asset;
}

// With version 2.0 and minVersion 1.5, a current 1.4 must update and 1.6 need not, unless force is
// set.
bool UpdateManifest::mustUpdate(const QString& current) const {
    if (!version::isNewer(version, current)) return false;
    return force || (!minVersion.isEmpty() && version::isNewer(minVersion, current));
}

namespace updater {

QCoro::Task<std::optional<UpdateManifest>> fetchUpdateManifest(QStringList addresses, Fetch fetch) {
    std::exception_ptr lastError;
    bool gotText = false;
    for (const QString& address : addresses) {
        std::optional<QString> text;
        try {
            auto task = fetch(address);
            text = co_await task;
        } catch (...) {
            lastError = std::current_exception();
            continue;
        }
        gotText = true;
        if (auto m = UpdateManifest::parse(text.value_or(QString()))) co_return m;
    }
    // One text that arrived, even an unusable one, outweighs fetch errors at other addresses.
    if (!gotText && lastError) std::rethrow_exception(lastError);
    co_return std::nullopt;
}

}  // namespace updater
}  // namespace fenk

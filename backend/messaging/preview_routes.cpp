/*
 * Answers link previews from a fixed table without any network request. The route checks the
 * length of the address, then loopbackPreview requires http or https, a loopback host and a known
 * path, in that order; whatever fails there gets the same 404.
 */
#include "backend/messaging/preview_routes.h"

#include "backend/program/local_server.h"

#include <QHostAddress>
#include <QUrl>

namespace fenk::backend {
namespace {

struct PreviewPage {
    const char* path;
    const char* title;
    const char* description;
    const char* site;
};

// The pages that demo chats and tests link to.
constexpr PreviewPage kPreviewPages[] = {
    {"/demo/trail", "East ridge trail", "14 km loop with a lake halfway; best started early.",
     "Zolva Trails"},
    {"/demo/recipe", "Thermos tea for the mountains", "", "Zolva Kitchen"},
    {"/demo/untitled", "", "A page without a title gets no card.", "Zolva"},
};

bool loopbackHost(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

std::optional<Json> loopbackPreview(const QString& url) {
    // Strict mode makes a malformed address invalid where Qt's tolerant mode would try to repair
    // it.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https")) return std::nullopt;
    if (!loopbackHost(parsed.host())) return std::nullopt;
    for (const PreviewPage& page : kPreviewPages) {
        // Only the path is compared, and exactly: a port or query does not matter, but
        // "/demo/trail/" with a trailing slash finds nothing.
        if (parsed.path() != QLatin1String(page.path)) continue;
        return Json{{"title", page.title}, {"description", page.description}, {"image", ""},
                    {"site", page.site}};
    }
    return std::nullopt;
}

void installPreviewRoutes(LocalServer& server) {
    server.addAuthed("GET", QStringLiteral("/biz/link/preview"), [](const HttpRequest& r, const QString&) {
        const QString url = r.queryValue("url");
        if (url.isEmpty() || url.size() > 2048)
            return HttpReply::json({{"error", "url must be 1 to 2048 characters"}}, 400);
        if (auto preview = loopbackPreview(url)) return HttpReply::json(*preview);
        return HttpReply::json({{"error", "no preview"}}, 404);
    });
}

}  // namespace fenk::backend

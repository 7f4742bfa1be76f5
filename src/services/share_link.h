#pragma once
// The app's own links (shared as text, printed as QR codes, scanned): parsing
// into a kind and a value, building the public links, and a few text tests.
// Nothing here navigates or throws: bad input gives nullopt, false or {}.
#include "util/json.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace fenk::share_link {

struct ParsedLink {
    QString kind;   // "user", "group", "channel", "login", "note", "groupInvites", "myBots", ...
    QString value;  // "" when the kind has none
    bool operator==(const ParsedLink&) const = default;
};

// The hosts links are accepted from: the back end's base address (scheme,
// host and port; empty: the API origin setting) and the public web host (also
// accepted with "www." in front).
struct LinkHosts {
    QUrl backendBase;
    QString webHost;
};
LinkHosts linkHosts();
void setLinkHosts(LinkHosts hosts);

std::optional<ParsedLink> parseScanned(const QString& text);
// The "startgroup" parameter of a user link, when it is a valid start parameter.
std::optional<QString> startGroupParam(const QString& text);
// Kinds that open inside the app without asking the back end.
bool opensInApp(const std::optional<ParsedLink>& link);

QString channelLink(const QString& ref);
QString profileLink(const QString& userName, const QString& userID);

bool isEmail(const QString& text);
// Device ids named by a remote sign-out notice (a map, or JSON text, possibly nested).
QStringList logoutTargets(const Json& payload);

}  // namespace fenk::share_link

#pragma once
// The app's own links turned into the screens they name. openShareLink takes
// any recognised own link (scanned, handed in from outside); openMessageLink
// is the action of a link tapped in a message: in-app kinds open inside, the
// rest in the browser when it is a plain web address.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace fenk::links {

// False when the text is not an own link; true once the opened page's push
// completed (at once when it went into the right pane) or the outcome was shown.
QCoro::Task<bool> openShareLink(const QWidget* context, QString link);
QCoro::Task<> openMessageLink(const QWidget* context, QString link);

// The pages of the link kinds. The screens that own them register here;
// until then a kind opens a placeholder page named after it.
using PageFactory = std::function<QWidget*(const QString& value)>;
void setPage(const QString& kind, PageFactory factory);
QWidget* pageFor(const QString& kind, const QString& value);
// "botAddToChat" takes "<bot username>\n<start value>"; "userProfile" a user id.

// Joining a group by an invitation token: confirms, joins and opens the chat,
// reporting by itself. Until the groups screens set it: a placeholder page.
using JoinByToken = std::function<QCoro::Task<>(const QWidget* context, QString token)>;
void setJoinByToken(JoinByToken join);

// Where a link is opened outside the app (tests replace it).
using Launcher = std::function<bool(const QString& url)>;
void setLauncher(Launcher launcher);
// Opens a web address outside the app through the launcher.
bool openExternal(const QString& url);

// Seams for the user-link flow (default: the signed-in account).
struct UserLookup {
    std::function<QCoro::Task<>()> untilReady;
    std::function<QCoro::Task<std::optional<QString>>(QString ref)> resolve;  // user id
    std::function<QString()> selfID;
    std::function<QCoro::Task<std::optional<QString>>(QString userID)> botUsername;
};
void setUserLookup(std::optional<UserLookup> lookup);

}  // namespace fenk::links

#pragma once
// The account's chat folders: a device copy shown at once, the back end's
// list applied when it answers.
#include "im/kinds/chat_folder.h"
#include "im/kinds/kind_prefs.h"
#include "util/observable.h"

#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>

namespace fenk {

class Folders : public QObject {
    Q_OBJECT
public:
    struct Deps {
        std::function<std::optional<QString>()> currentUser;  // Im.userID
        // BizApi.folders: GET "/folders", the reply's "folders" (a JSON list)
        std::function<QCoro::Task<Json>()> fetch;
        // BizApi.saveFolders: PUT "/folders" {"folders": [...]}; the list as saved
        std::function<QCoro::Task<Json>(Json folders)> save;
    };

    static Folders& I();
    explicit Folders(QObject* parent = nullptr);
    void setDeps(Deps deps) { deps_ = std::move(deps); }
    void setPrefs(kinds::KindPrefs* prefs) { prefs_ = prefs; }

    // The folders in the user's order, and the selected tab (none: all chats).
    Observable<QList<ChatFolder>> folders;
    Observable<std::optional<QString>> selected;
    const std::optional<QString>& userID() const { return userID_; }

    QCoro::Task<> load();
    QCoro::Task<> put(ChatFolder folder);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> save(QList<ChatFolder> list);

    static QString prefKey(const QString& uid) { return "chatFolders." + uid; }

private:
    void set(const QList<ChatFolder>& list);

    Deps deps_;
    kinds::KindPrefs* prefs_;
    std::optional<QString> userID_;
};

}  // namespace fenk

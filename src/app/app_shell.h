#pragma once
// What start-up hands to the services as callbacks and runs on every
// lifecycle change: the sign-out and switch handlers, the signed-in change,
// notice clicks, links and the throttled update check. One instance for the
// process; the root view registers itself here.
#include "engine/app_lifecycle.h"
#include "im/session/im.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace fenk {
struct AvailableUpdate;
}
namespace fenk::ui {
class Navigator;
}

namespace fenk::app {

class RootView;

class AppShell : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kUpdateSpacingMs = 1'800'000;
    static constexpr qint64 kPromptSpacingMs = 86'400'000;

    static AppShell& I();
    explicit AppShell(Im& im, QObject* parent = nullptr);

    // Screens that live outside the shell plug in here; unset ones do nothing.
    std::function<void(QWidget* context, const QString& link)> routeLink;
    std::function<void(ui::Navigator* root, const imsdk::ImConversation& conversation)> openChat;
    // True for a chat behind a lock of its own that is closed now (the hook
    // shows the lock's way in): a notice's click then never opens it.
    std::function<bool(const imsdk::ImConversation& conversation)> keepsChatLocked;
    std::function<QCoro::Task<>()> resumeUploads;
    std::function<QCoro::Task<>(QWidget* context, AvailableUpdate offer)> showUpdate;
    std::function<QCoro::Task<std::optional<AvailableUpdate>>(QString skipped)>
        checkUpdate;
    // Asks the links channel for the link that started the app (start-up sets it).
    std::function<void()> askInitialLink;

    // Also schedules firstFrame after the root view's first paint.
    void setRoot(RootView* root);
    // A notice clicked before the open action existed is opened, the start
    // link asked for, and, when in front, what coming back does (catchUp).
    void firstFrame();
    ui::Navigator* navigator() const;

    // Im's handlers and the signed-in listener.
    QCoro::Task<> signedOut(Im::Reason reason);
    QCoro::Task<> switched(Im::Reason reason);
    void signedInChanged();

    void openLink(std::optional<QString> link);
    std::optional<QString> pendingLink() const { return pendingLink_; }
    QCoro::Task<> openConversation(QString conversationID);

    void lifecycleChanged(AppLifecycleState state);
    // Coming back to the front: reconnect, live state, configuration, update check.
    void catchUp();
    QCoro::Task<> maybeCheckUpdate();

    // Wires this shell into Im, Notifier and the lifecycle (start-up does it once).
    void install();

private:
    Im& im_;
    QPointer<RootView> root_;
    std::optional<QString> pendingLink_;
    bool updateShowing_ = false;
    bool painted_ = false;  // the root view's first frame is out
};

}  // namespace fenk::app

#pragma once
// The app's only way to the runner's desktop services: one call on the
// "fenk/desktop" channel per operation. Errors and missing handlers reach the
// caller unchanged; a null answer reads as the operation's default.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fenk {

class DesktopBridge {
public:
    static constexpr const char* kChannel = "fenk/desktop";

    static QCoro::Task<bool> requestNotify();
    static QCoro::Task<> attention(bool call = false);
    static QCoro::Task<> chime();
    static QCoro::Task<> notify(QString id, QString title, QString body);
    static QCoro::Task<> clearNotifications(std::optional<QString> id = std::nullopt);
    static QCoro::Task<> setBadge(qint64 count);
    // The runner's tray menu items, in the application's language.
    static QCoro::Task<> setTrayTexts(QString open, QString quit);
    static QCoro::Task<std::optional<QByteArray>> clipboardImage();
    static QCoro::Task<QStringList> clipboardFiles();
    static QCoro::Task<bool> setClipboardImage(QByteArray png);
    static QCoro::Task<bool> setClipboardFiles(QStringList paths);
    static QCoro::Task<qint64> clipboardSeq();
    static QCoro::Task<bool> setHotKey(QString combo);
    static QCoro::Task<bool> screenAccess();
    static QCoro::Task<> openScreenSettings();
    static QCoro::Task<> openUri(QString uri);
    static QCoro::Task<std::optional<QByteArray>> captureRegion();
    static QCoro::Task<bool> hideWindow();
    static QCoro::Task<> activate();

    // Calls from the runner; live for the whole process.
    static inline std::function<void()> onHotKey;
    static inline std::function<void(const QString&)> onOpenChat;

    // Installs the handler of the runner's calls ("hotKey", "openChat");
    // installing again replaces it with the same handler.
    static void listen();
};

}  // namespace fenk

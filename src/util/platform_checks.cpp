/*
 * Answers two yes-or-no questions from a given state or path and keeps nothing between calls but a
 * constant suffix set.
 */
#include "util/platform_checks.h"

#include <QFileInfo>
#include <QSet>

namespace fenk::platform {

bool onScreen(std::optional<AppLifecycleState> state) {
    return !state || *state == AppLifecycleState::Resumed || *state == AppLifecycleState::Inactive;
}

}  // namespace fenk::platform

namespace fenk::system {

bool isRunnableFile(const QString& path) {
    static const QSet<QString> runnable = {
        "exe", "msi", "msp", "bat", "cmd", "com", "scr", "pif", "cpl", "dll", "sys", "hta", "lnk",
        "url", "reg", "inf", "msc", "vb", "vbs", "vbe", "js", "jse", "ws", "wsf", "wsh", "ps1",
        "psm1", "iso", "img", "vhd", "app", "pkg", "mpkg", "dmg", "command", "tool", "terminal",
        "scpt", "scptd", "applescript", "osascript", "workflow", "action", "sh", "zsh", "bash",
        "py", "rb", "pl", "jar",
        // What runs on a Linux desktop besides the shell scripts above.
        "desktop", "appimage", "run", "bin", "fish", "csh", "ksh", "deb", "rpm", "flatpakref",
        "snap"};
    // Both separators count on every system. Trailing dots and spaces go next, so "a/setup.exe. "
    // is judged as "setup.exe".
    QString name = path.mid(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
    while (name.endsWith('.') || name.endsWith(' ')) name.chop(1);
#ifndef Q_OS_WIN
    // This asks the disk about the path as given, not the shortened name. isFile() keeps out
    // folders, which usually carry the execute bit too.
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable()) return true;
#endif
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) return false;
    return runnable.contains(name.mid(dot + 1).toLower());
}

}  // namespace fenk::system

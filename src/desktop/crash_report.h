#pragma once
// Crash and error reports to the back end: the runner's report of a run that
// did not end cleanly, and uncaught application errors.
#include <qcoro/qcorotask.h>
#include <QString>

namespace fenk::crash_report {

constexpr const char* kNativeKind = "native";
constexpr const char* kAppErrorKind = "app";
constexpr qsizetype kMaxLogChars = 60'000;

// The runner's data folder ("Fenk" under the local application data folder).
QString runnerDataFolder();

// Uploads "pending-crash.txt" and deletes it once the back end took it. Never fails.
QCoro::Task<> sendPendingCrash();
// Posts one report to "/biz/diag/crash"; throws when the post fails.
QCoro::Task<> sendDesktopReport(QString kind, QString log);
// Deletes "run.flag" so the runner's next start does not report a crash.
void markCleanExit();

// Names for the frames of a crash record. The runner writes each frame as
// "module+0xoffset" (all a signal handler can do safely); before the record
// is sent, frames in a module this process has loaded too (the same install)
// get " (function+0xdelta)" where the module exports the function. Other
// lines stay as they are.
QString symbolizeFrames(const QString& log);

// The last maxChars characters of text, never starting inside a surrogate pair.
QString tailOf(const QString& text, qsizetype maxChars);

}  // namespace fenk::crash_report

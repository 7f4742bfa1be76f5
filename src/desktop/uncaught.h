#pragma once
// Uncaught errors: printed, and the first five of a run sent as error reports.
#include <QString>

#include <functional>

namespace fenk::uncaught {

constexpr int kReportedPerRun = 5;

// Prints "uncaught: <error>\n<stack>" and reports it while fewer than five were.
void report(const QString& error, const QString& stack);

// Where reports go (SystemBridge::reportError unless replaced) and the count so far.
void setSink(std::function<void(const QString&)> sink);
int reportedCount();
void resetForTests();

}  // namespace fenk::uncaught

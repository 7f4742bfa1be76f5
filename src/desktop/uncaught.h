#pragma once
// Uncaught errors: printed, and the first five of a run sent as error reports.
#include <QString>

#include <exception>
#include <functional>

namespace fenk::uncaught {

constexpr int kReportedPerRun = 5;

// Prints "uncaught: <error>\n<stack>" and reports it while fewer than five were.
void report(const QString& error, const QString& stack);

// A server that cannot be reached (refused, unreachable, timed out, the IM
// link down): a normal outage that the connection state shows, not a fault.
bool isOutage(const std::exception_ptr& error);
// Prints an outage seen by a task nobody awaited ("outage: <error> <where>"),
// without reporting it.
void noteOutage(const QString& error, const QString& where);

// Where reports go (SystemBridge::reportError unless replaced) and the count so far.
void setSink(std::function<void(const QString&)> sink);
int reportedCount();
void resetForTests();

}  // namespace fenk::uncaught

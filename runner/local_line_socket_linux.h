#pragma once
// One line over a Unix domain stream socket, with plain POSIX sockets and a
// QSocketNotifier: a second start reaches the first without the program
// loading Qt's network library.
#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>

namespace fenk::runner {

// Connects to the socket at path, writes line and closes; connecting and
// writing each wait at most limit. False when nothing listens there, or path
// cannot name a socket (empty, or too long for a socket address).
bool sendLocalLine(const QByteArray& path, const QByteArray& line,
                   std::chrono::milliseconds limit);

// Listens at a socket path on the thread that calls listen() and calls onLine
// there for every peer that sends exactly the line. A peer that sends
// anything else, or nothing for a while, is dropped; the thread never waits
// on a peer.
class LocalLineListener {
public:
    LocalLineListener(QByteArray line, std::function<void()> onLine);
    ~LocalLineListener();  // removes the socket file it made
    LocalLineListener(const LocalLineListener&) = delete;
    LocalLineListener& operator=(const LocalLineListener&) = delete;

    // Replaces whatever socket file a crashed run left at path; the new one
    // is open to this user only (0600). False when path cannot be used.
    bool listen(const QByteArray& path);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace fenk::runner

/*
 * Exercises the listener and sendLocalLine over real socket files in temporary folders. A sender
 * connects to the path and writes one fixed line, and the listener runs its callback once for each
 * peer whose bytes match it. Plain sockets play the peers that stay silent, send something else or
 * split the line, and also the dead or hung listener. The listener works from the event loop, so
 * its effects are awaited with waitUntil.
 */
#include "runner/local_line_socket_linux.h"

#include "engine/fake_clock.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace fenk::runner {
namespace {

using namespace std::chrono_literals;
// The newline belongs to the message: "activate now" shares the first eight characters but differs
// at the ninth.
constexpr char kLine[] = "activate\n";

// A test-side client of the listener, on a blocking socket of its own.
class RawPeer {
public:
    // The address starts zeroed, so the copied path is followed by a zero without writing one.
    explicit RawPeer(const QByteArray& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a closed connection into a failed expectation instead of a
    // SIGPIPE that would end the test program.
    void send(const char* text) { EXPECT_GT(::send(fd_, text, std::strlen(text), MSG_NOSIGNAL), 0); }
    // The listener closed its end (nothing is ever sent back).
    bool droppedByListener() const {
        char byte = 0;
        // Zero means the other end closed. An open connection with nothing to read gives -1 at
        // once, because MSG_DONTWAIT keeps the call from blocking.
        return ::recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST(LocalLineSocket, SilentAndWrongPeersNeitherBlockNorStopTheLine) {
    // Stands in for real time, so the silent peer's time limit can pass without a real wait.
    ScopedFakeClock time;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("app.sock"));
    int heard = 0;
    LocalLineListener listener(kLine, [&] { ++heard; });
    ASSERT_TRUE(listener.listen(path));

    RawPeer silent(path), wrong(path), split(path);
    ASSERT_TRUE(silent.connected() && wrong.connected() && split.connected());
    wrong.send("activate now\n");
    // Half a line must be kept, neither dropped as wrong nor counted as heard, until the rest
    // arrives below.
    split.send("acti");
    EXPECT_TRUE(test::waitUntil([&] { return wrong.droppedByListener(); }))
        << "a peer with another message is dropped";

    // A real second start, while the silent peer still holds its connection.
    EXPECT_TRUE(sendLocalLine(path, kLine, 2s));
    EXPECT_TRUE(test::waitUntil([&] { return heard == 1; }));
    split.send("vate\n");
    EXPECT_TRUE(test::waitUntil([&] { return heard == 2; })) << "a line that came in two writes";

    // Still connected before the clock moves, so the drop below is due to the time limit and not
    // to the other peers' traffic.
    EXPECT_FALSE(silent.droppedByListener());
    time.clock.advance(60'000);
    EXPECT_TRUE(test::waitUntil([&] { return silent.droppedByListener(); }))
        << "a peer that never sends is dropped in time";
    EXPECT_EQ(heard, 2);
}

TEST(LocalLineSocket, ReplacesAStaleSocketWithOneForThisUserAlone) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("app.sock"));
    {  // a listener that died without removing its socket file
        // bind creates the socket file and close leaves it behind, which is the state a crashed
        // program leaves.
        const int dead = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::listen(dead, 1);
        ::close(dead);
    }
    EXPECT_FALSE(sendLocalLine(path, kLine, 2s)) << "nothing listens behind a stale file";

    bool heard = false;
    {
        LocalLineListener listener(kLine, [&] { heard = true; });
        ASSERT_TRUE(listener.listen(path));
        struct stat info{};
        ASSERT_EQ(::stat(path.constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        // The mask keeps the permission bits and drops the file type; 0600 lets the owner alone
        // read and write.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_TRUE(sendLocalLine(path, kLine, 2s));
        EXPECT_TRUE(test::waitUntil([&] { return heard; }));
    }
    // The inner block has ended by now, so the listener's destructor has run.
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(path))) << "the listener removes its socket file";
}

// A first instance that stopped accepting (hung) must not hang the second
// start: connecting to its full backlog gives up within the limit.
TEST(LocalLineSocket, SendingToAListenerThatNeverAcceptsGivesUp) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("app.sock"));
    const int hung = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(::bind(hung, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Even with a backlog of 0 Linux queues a connection, so the queue has to be filled by the
    // loop below.
    ASSERT_EQ(::listen(hung, 0), 0);
    std::vector<int> waiting;  // fill the backlog
    // The sockets are non-blocking, so the first connect that finds the queue full fails at once
    // and ends the loop instead of hanging the test.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        waiting.push_back(fd);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
    }
    EXPECT_FALSE(sendLocalLine(path, kLine, 100ms));
    for (const int fd : waiting) ::close(fd);
    ::close(hung);
}

// A socket address holds 107 bytes of path; a longer one is refused, never
// cut short to name another file.
TEST(LocalLineSocket, APathTooLongForASocketAddressIsRefusedWhole) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    for (const qsizetype length : {107, 108, 200}) {
        SCOPED_TRACE(length);
        // Pads the file name so that the whole path, folder included, is exactly the wanted
        // length.
        const QByteArray path = folder + QByteArray(length - folder.size(), 'a');
        // sun_path has 108 bytes on Linux and one is kept for the closing zero: 107 fits, 108 does
        // not.
        const bool fits = length < qsizetype(sizeof(sockaddr_un::sun_path));
        bool heard = false;
        LocalLineListener listener(kLine, [&] { heard = true; });
        EXPECT_EQ(listener.listen(path), fits);
        EXPECT_EQ(sendLocalLine(path, kLine, 2s), fits);
        if (fits) {
            EXPECT_TRUE(test::waitUntil([&] { return heard; }));
        }
        // QDir::System is needed for sockets to be listed. The listener is still alive, so a path
        // that fits shows one entry; a refused one must show none, which proves that no file with
        // a shortened name was made.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
                  fits ? 1 : 0);
    }
}

}  // namespace
}  // namespace fenk::runner

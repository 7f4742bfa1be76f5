#include "runner/local_line_socket_linux.h"

#include "engine/clock.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace fenk::runner {
namespace {

// A peer has this long to send its line once connected (a second start
// writes it at once).
constexpr qint64 kPeerSilenceMs = 5000;
// Connections held at one time; more are closed as they come.
constexpr std::size_t kMaxPeers = 8;

class SocketFd {
public:
    explicit SocketFd(int fd = -1) : fd_(fd) {}
    SocketFd(SocketFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    SocketFd& operator=(SocketFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~SocketFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// A path that does not fit is refused whole: a cut one would name another file.
std::optional<sockaddr_un> socketAddress(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.contains('\0') || std::size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

const sockaddr* asSockaddr(const sockaddr_un& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

}  // namespace

bool sendLocalLine(const QByteArray& path, const QByteArray& line, std::chrono::milliseconds limit) {
    const auto address = socketAddress(path);
    if (!address) return false;
    // Blocking, with the kernel bounding the wait: a Unix socket connects at
    // once unless the listener's backlog is full, and then waits for room.
    SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    limit = std::max(limit, std::chrono::milliseconds(1));  // a zero timeout means none at all
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    timeval timeout{};
    timeout.tv_sec = seconds.count();
    timeout.tv_usec = std::chrono::duration_cast<std::chrono::microseconds>(limit - seconds).count();
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) return false;
    if (::connect(fd.get(), asSockaddr(*address), sizeof *address) != 0) return false;
    qsizetype sent = 0;
    while (sent < line.size()) {
        // No SIGPIPE when the listener has gone.
        const ssize_t n = ::send(fd.get(), line.constData() + sent, std::size_t(line.size() - sent),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

struct LocalLineListener::Impl {
    struct Peer {
        SocketFd fd;
        QByteArray received;
        QSocketNotifier* notifier = nullptr;  // child of Impl::context
        Peer(SocketFd socket, QSocketNotifier* readable) : fd(std::move(socket)), notifier(readable) {}
        Peer(const Peer&) = delete;
        Peer& operator=(const Peer&) = delete;
        ~Peer() {
            // It may be the notifier whose signal is being handled.
            if (!notifier) return;
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    };

    QByteArray line;
    std::function<void()> onLine;
    QByteArray path;
    QObject context;  // owns the notifiers; declared first so it goes last
    SocketFd listening;
    std::unique_ptr<QSocketNotifier> accepting;
    std::map<quint64, Peer> peers;  // by id: a timer may outlive its peer
    quint64 nextPeer = 0;

    void acceptPending() {
        for (;;) {
            SocketFd fd(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // none left (or none can be taken now)
            }
            if (peers.size() >= kMaxPeers) continue;  // closed as it goes
            const quint64 id = nextPeer++;
            auto* notifier = new QSocketNotifier(fd.get(), QSocketNotifier::Read, &context);
            peers.try_emplace(id, std::move(fd), notifier);
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, id] { read(id); });
            Clock::I().singleShot(kPeerSilenceMs, notifier, [this, id] { peers.erase(id); });
        }
    }

    void read(quint64 id) {
        const auto found = peers.find(id);
        if (found == peers.end()) return;
        Peer& peer = found->second;
        char buffer[64];
        for (;;) {
            const ssize_t n = ::recv(peer.fd.get(), buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
            if (n <= 0) break;  // closed, or failed
            peer.received.append(buffer, n);
            if (!line.startsWith(peer.received)) break;  // something else, or too much
            if (peer.received == line) {
                peers.erase(found);
                onLine();  // last: it may do anything
                return;
            }
        }
        peers.erase(found);
    }
};

LocalLineListener::LocalLineListener(QByteArray line, std::function<void()> onLine)
    : d_(std::make_unique<Impl>()) {
    d_->line = std::move(line);
    d_->onLine = std::move(onLine);
}

LocalLineListener::~LocalLineListener() {
    if (d_->listening) ::unlink(d_->path.constData());
}

bool LocalLineListener::listen(const QByteArray& path) {
    const auto address = socketAddress(path);
    if (!address || d_->listening) return false;
    SocketFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return false;
    // Linux gives the socket file the socket's own mode (less the umask):
    // set before bind, the file is never open to others, not even briefly.
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return false;
    if (::unlink(path.constData()) != 0 && errno != ENOENT) return false;  // left by a crashed run
    if (::bind(fd.get(), asSockaddr(*address), sizeof *address) != 0) return false;
    if (::listen(fd.get(), SOMAXCONN) != 0) {
        ::unlink(path.constData());
        return false;
    }
    d_->path = path;
    d_->listening = std::move(fd);
    d_->accepting = std::make_unique<QSocketNotifier>(d_->listening.get(), QSocketNotifier::Read);
    QObject::connect(d_->accepting.get(), &QSocketNotifier::activated, d_->accepting.get(),
                     [impl = d_.get()] { impl->acceptPending(); });
    return true;
}

}  // namespace fenk::runner

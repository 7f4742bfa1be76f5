// A lock held on the lock file plays the part of a named mutex: held for the
// life of the process and freed by the kernel when it ends, however it ends.
// Claiming waits for no write to reach the disk. A Unix domain socket beside
// the lock carries the activation request to the first instance's UI thread.
#include "runner/single_instance.h"

#include "runner/data_folder.h"
#include "runner/local_line_socket_linux.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace fenk::runner {
namespace {

constexpr std::chrono::milliseconds kSendLimit{2000};
constexpr char kActivate[] = "activate\n";

QString runtimeFolder() {
    const QString profile = qEnvironmentVariable("FENK_PROFILE_DIR");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (profile.isEmpty() && !runtime.isEmpty()) return runtime;
    return QString::fromStdString(runnerDataFolder().string());
}

// The owner's lines as earlier builds wrote them (Qt's QLockFile: process id,
// program, host, machine and boot ids): such a build, started on the same
// profile, still tells a live owner from one that died.
QByteArray ownerLines() {
    const QString program = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName();
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

}  // namespace

struct SingleInstance::Impl {
    QString folder = runtimeFolder();
    int lockFd = -1;
    std::unique_ptr<LocalLineListener> listener;  // goes before the lock is freed
    QByteArray socketPath() const { return QFile::encodeName(QDir(folder).filePath("app.zolva.sock")); }
    ~Impl() {
        listener.reset();
        if (lockFd >= 0) ::close(lockFd);
    }
};

SingleInstance::SingleInstance() : d_(std::make_unique<Impl>()) {}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
    if (d_->folder.isEmpty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(d_->folder.toStdString(), ec);
    const QByteArray lockPath = QFile::encodeName(QDir(d_->folder).filePath("app.zolva.lock"));
    // Close-on-exec: a program the runner starts must not keep the lock after it ends.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // cannot check
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        d_->lockFd = fd;
        // Only an earlier build reads these lines; the lock is held either way.
        // Written over the last owner's lines, then cut to their length:
        // emptying the file first would free its block, which ext4 makes the
        // start wait for (about half a millisecond).
        const QByteArray owner = ownerLines();
        if (::pwrite(fd, owner.constData(), owner.size(), 0) == owner.size()) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, owner.size());
        }
        return true;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) return true;  // cannot check

    // Not heard (the first has no window yet, or its socket cannot be made):
    // this start leaves all the same, the lock says another one runs.
    sendLocalLine(d_->socketPath(), kActivate, kSendLimit);
    return false;
}

void SingleInstance::Listen(NativeWindow, std::function<void()> onActivate) {
    if (d_->folder.isEmpty()) return;
    auto listener = std::make_unique<LocalLineListener>(kActivate, std::move(onActivate));
    if (listener->listen(d_->socketPath())) d_->listener = std::move(listener);
}

}  // namespace fenk::runner

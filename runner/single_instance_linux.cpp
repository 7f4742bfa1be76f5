// The lock file plays the part of a named mutex (held for the life of the
// process, freed by the kernel when it dies); the local socket carries the
// activation request to the first instance's UI thread.
#include "runner/single_instance.h"

#include "runner/data_folder.h"

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <filesystem>
#include <system_error>

namespace fenk::runner {
namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr char kActivate[] = "activate\n";

QString runtimeFolder() {
    const QString profile = qEnvironmentVariable("FENK_PROFILE_DIR");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (profile.isEmpty() && !runtime.isEmpty()) return runtime;
    return QString::fromStdString(runnerDataFolder().string());
}

}  // namespace

struct SingleInstance::Impl {
    QString folder = runtimeFolder();
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    QString socketPath() const { return QDir(folder).filePath("app.zolva.sock"); }
};

SingleInstance::SingleInstance() : d_(std::make_unique<Impl>()) {}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
    if (d_->folder.isEmpty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(d_->folder.toStdString(), ec);
    d_->lock = std::make_unique<QLockFile>(QDir(d_->folder).filePath("app.zolva.lock"));
    d_->lock->setStaleLockTime(0);  // only a dead owner makes the lock stale
    if (d_->lock->tryLock(0)) return true;
    if (d_->lock->error() != QLockFile::LockFailedError) return true;  // cannot check

    QLocalSocket socket;
    socket.connectToServer(d_->socketPath());
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        socket.write(kActivate);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
    }
    return false;
}

void SingleInstance::Listen(NativeWindow, std::function<void()> onActivate) {
    if (d_->folder.isEmpty()) return;
    d_->server = std::make_unique<QLocalServer>();
    d_->server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(d_->socketPath());  // left by a crashed run
    if (!d_->server->listen(d_->socketPath())) return;
    QLocalServer* server = d_->server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onActivate] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, onActivate] {
                if (peer->readAll().contains("activate")) onActivate();
            });
        }
    });
}

}  // namespace fenk::runner

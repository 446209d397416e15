#include "platform/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kRequest = "come-forward\n";
constexpr qint64 kMaxRequest = 64;

bool IsPrivateFolderOfUser(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

// Answers one request, then drops the connection. Anything but the request is ignored, so a
// stray client cannot make the window jump or hold the socket with endless data.
void ServeConnection(QLocalSocket* socket, const std::function<bool()>& comeForward) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, comeForward] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxRequest) socket->abort();
            return;
        }
        QByteArray line = socket->readLine(kMaxRequest);
        bool found = line == kRequest && comeForward && comeForward();
        socket->write(found ? "1\n" : "0\n");
        socket->flush();
        socket->disconnectFromServer();
    });
}

}  // namespace

std::string UserRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        struct stat info {};
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
    }
    std::string fallback = "/tmp/palomarix-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Another user may have made this name first to catch our socket: use it only if it is ours.
    return IsPrivateFolderOfUser(fallback) ? fallback : std::string();
}

SingleInstance::SingleInstance(const std::string& name)
    : name_(name), folder_(UserRuntimeFolder()) {}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::LockPath() const {
    return folder_ + "/" + name_ + ".lock";
}

std::string SingleInstance::SocketPath() const {
    return folder_ + "/" + name_ + ".socket";
}

bool SingleInstance::TryLock() {
    if (folder_.empty()) {
        std::fprintf(stderr,
                     "no private runtime folder: running without the single-instance lock\n");
        return true;
    }
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(LockPath()));
    // A live holder keeps its lock however long it runs; a dead one's lock is taken over.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) return true;
    if (lock_->error() == QLockFile::LockFailedError) return false;
    std::fprintf(stderr, "cannot make the lock %s: running without it\n", LockPath().c_str());
    lock_.reset();
    return true;
}

bool SingleInstance::Listen(std::function<bool()> comeForward) {
    if (folder_.empty()) return false;
    comeForward_ = std::move(comeForward);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QString path = QString::fromStdString(SocketPath());
    // We hold the lock, so a socket file left here belongs to a crashed holder.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", SocketPath().c_str(),
                     server_->errorString().toLocal8Bit().constData());
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            ServeConnection(socket, comeForward_);
        }
    });
    return true;
}

bool SingleInstance::AskFirstToComeForward(int timeoutMs) {
    if (folder_.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketPath()));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxRequest || !socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(kMaxRequest) == "1\n";
}

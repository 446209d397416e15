// One running instance per user.
//
// The first process takes a lock file in the user's runtime folder and holds it until it ends; a
// crashed holder's lock is taken over. Once the first has its main window up it listens on a local
// socket beside the lock; a second process that fails to take the lock connects there, asks the
// first to come forward and ends. A second start that finds nobody listening (the first is still
// starting up) gives up silently.
//
// Threads: everything runs on the UI thread, which must run a Qt event loop for the requests to
// arrive.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

class SingleInstance {
  public:
    // `name` names the lock and the socket, e.g. "PalomarixProcessMutex". Takes nothing yet.
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process may run: it holds the lock now, or no lock could be made at all (a
    // broken runtime folder must not keep the user from the program). False only when another
    // live process holds the lock.
    bool TryLock();

    // First instance: from now on every request of a second start calls `comeForward`, which
    // answers whether it found a window to bring forward. False when the socket cannot listen.
    bool Listen(std::function<bool()> comeForward);

    // Second instance: asks the first to come forward. True when the first answered that it did;
    // false when nobody listens, nobody answers within timeoutMs, or the first had no window.
    bool AskFirstToComeForward(int timeoutMs = 3000);

    std::string LockPath() const;
    std::string SocketPath() const;

  private:
    std::string name_;
    std::string folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<bool()> comeForward_;
};

// $XDG_RUNTIME_DIR when it names a folder; else /tmp/palomarix-<uid>, made private to the user.
// Empty when neither can be had safely (the fallback exists but is not ours, or is open to others).
std::string UserRuntimeFolder();

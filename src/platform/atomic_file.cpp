/*
 * Reads whole files, and replaces a file by writing a hidden temporary next to the target,
 * flushing and syncing it, then renaming it over the target. AtomicFileWriter::Open creates the
 * temporary under a random name with an exclusive create and records it in a process-wide set
 * guarded by a mutex. Commit or Discard takes it out of that set again, and
 * RemoveUnfinishedTemporaryFiles unlinks whatever the set still holds. Each failure goes through
 * Fail, which discards the temporary before recording the step and errno. IsTemporaryFileName and
 * RemoveStaleTemporaryFiles recognise leftovers by the same name pattern that Open builds.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <set>

namespace {

// Open gives up after this many names that already exist; any other open error ends the search at
// once.
constexpr int kNameAttempts = 64;
constexpr char kTemporarySuffix[] = ".palomarix-part";
constexpr std::size_t kRandomLength = 8;

// The temporary files being written now, for RemoveUnfinishedTemporaryFiles. Never destroyed:
// writers on other threads may still use it while the process ends.
std::mutex& UnfinishedLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<std::string>& UnfinishedFiles() {
    static auto* files = new std::set<std::string>;
    return *files;
}
void Unfinished(const std::string& path, bool open) {
    std::lock_guard<std::mutex> guard(UnfinishedLock());
    if (open) {
        UnfinishedFiles().insert(path);
    } else {
        UnfinishedFiles().erase(path);
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

  private:
    int fd_;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix() {
    // Each thread has its own generator, seeded once, so writers on different threads need no lock
    // to draw names.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(kRandomLength, '0');
    for (char& c : suffix) {
        // Each of the 8 characters is one of the 36 digits and lowercase letters, the same set
        // IsTemporaryFileName checks.
        c = kDigits[generator() % (sizeof(kDigits) - 1)];
    }
    return suffix;
}

}  // namespace

ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // Only a missing file gives kMissing; a permission error, for instance, gives kFailed.
    if (file.get() < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            // A read cut short by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            return ReadResult::kFailed;
        }
        // End of file: an empty file gives kRead with bytes left empty.
        if (got == 0) return ReadResult::kRead;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

bool AtomicFileWriter::Open(const std::string& target, std::optional<mode_t> exactMode) {
    // Reopening drops any temporary file that an earlier Open left unfinished.
    Discard();
    target_ = target;
    // For "/photos/a.jpg" the stem is "/photos/.a.jpg.", and for a bare "a.jpg" it is "./.a.jpg.";
    // the random part and the suffix follow.
    const std::string stem = FolderOf(target) + "/." + BaseNameOf(target) + ".";
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary_ = stem + RandomSuffix() + kTemporarySuffix;
        // O_EXCL makes the create fail with EEXIST instead of reusing a name another writer holds,
        // which sends the loop to a fresh name.
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (fd < 0 && error != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        temporary_.clear();
        return Fail("open", error);
    }
    // The name is registered before anything else can fail, so every later exit through Discard
    // also takes it out of the set.
    Unfinished(temporary_, true);
    // The create mode 0666 is cut by the umask, whereas fchmod sets the exactMode bits whatever
    // the umask is.
    if (exactMode && ::fchmod(fd, *exactMode) != 0) {
        error = errno;
        ::close(fd);
        Discard();
        return Fail("open", error);
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        error = errno;
        ::close(fd);
        Discard();
        return Fail("open", error);
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (stream_ == nullptr) {
        return Fail("write", EBADF);
    }
    // A full disk often shows itself only here, when the buffered bytes finally leave.
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        return Fail("write", errno);
    }
    if (::fsync(::fileno(stream_)) != 0) {
        return Fail("sync", errno);
    }
    // stream_ is cleared before fclose so that Fail's Discard never closes the stream a second
    // time, even when fclose reports an error.
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        return Fail("close", errno);
    }
    // rename swaps the target in one step; if it fails, the target stays as it was and Fail
    // removes the temporary. It also fails here when RemoveUnfinishedTemporaryFiles has already
    // unlinked the temporary.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return Fail("rename", errno);
    }
    Unfinished(temporary_, false);
    temporary_.clear();
    return true;
}

void AtomicFileWriter::Discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        Unfinished(temporary_, false);
        temporary_.clear();
    }
}

bool AtomicFileWriter::Fail(const char* step, int error) {
    // Discard runs first, so a failed writer holds no stream and no temporary file; failedStep_
    // and error_ stay set for the caller.
    Discard();
    failedStep_ = step;
    error_ = error;
    return false;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    struct stat existing {};
    // An existing target, followed through links by stat, passes on its permission, setuid, setgid
    // and sticky bits. Any stat failure, not only a missing file, falls back to newFileMode.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : static_cast<mode_t>(newFileMode);
    AtomicFileWriter file;
    if (!file.Open(path, mode)) return false;
    // Empty content skips fwrite, and Commit still renames an empty file over the target. On a
    // short write, returning destroys the writer, whose destructor discards the temporary.
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
        return false;
    }
    return file.Commit();
}

bool IsTemporaryFileName(std::string_view name) {
    const std::string_view suffix = kTemporarySuffix;
    // "." NAME "." RANDOM suffix, NAME not empty.
    if (name.size() < 1 + 1 + 1 + kRandomLength + suffix.size() || name.front() != '.' ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::string_view random =
        name.substr(name.size() - suffix.size() - kRandomLength, kRandomLength);
    for (const char c : random) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    // This is the dot before the random part; for ".a.jpg.k3x9a0qz.palomarix-part" it is the dot
    // after "jpg".
    return name[name.size() - suffix.size() - kRandomLength - 1] == '.';
}

int RemoveStaleTemporaryFiles(const std::string& folder, std::chrono::seconds olderThan) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return 0;
    // With olderThan of one hour, limit is now minus 3600 seconds, and files changed after that
    // are kept.
    const std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(olderThan.count());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsTemporaryFileName(entry->d_name)) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        // lstat does not follow links, so symlinks and folders whose names match are left alone.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (info.st_mtime >= limit) continue;  // maybe still being written
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

void RemoveUnfinishedTemporaryFiles() {
    // The lock is held throughout, so no writer can register or remove its name while the set is
    // walked. A writer that commits afterwards finds its temporary gone and fails at rename.
    std::lock_guard<std::mutex> guard(UnfinishedLock());
    for (const auto& path : UnfinishedFiles()) ::unlink(path.c_str());
    UnfinishedFiles().clear();
}

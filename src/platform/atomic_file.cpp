#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace {

constexpr int kNameAttempts = 64;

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
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(8, '0');
    for (char& c : suffix) {
        c = kDigits[generator() % (sizeof(kDigits) - 1)];
    }
    return suffix;
}

}  // namespace

ReadResult ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return ReadResult::kFailed;
        }
        if (got == 0) return ReadResult::kRead;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

bool AtomicFileWriter::Open(const std::string& target, std::optional<mode_t> exactMode) {
    Discard();
    target_ = target;
    const std::string stem = FolderOf(target) + "/." + BaseNameOf(target) + ".";
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary_ = stem + RandomSuffix() + ".part";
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
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        return Fail("close", errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return Fail("rename", errno);
    }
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
        temporary_.clear();
    }
}

bool AtomicFileWriter::Fail(const char* step, int error) {
    Discard();
    failedStep_ = step;
    error_ = error;
    return false;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : static_cast<mode_t>(newFileMode);
    AtomicFileWriter file;
    if (!file.Open(path, mode)) return false;
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
        return false;
    }
    return file.Commit();
}

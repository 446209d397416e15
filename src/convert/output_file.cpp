#include "convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

// Large stdio buffer: image files are written in long runs, and fewer system calls pay off.
constexpr std::size_t kStreamBufferBytes = 1 << 20;
constexpr int kNameAttempts = 64;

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

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& target) {
    Discard();
    target_ = target;
    const std::string folder = FolderOf(target);
    // Hidden, and named after the target so that a leftover after a power cut is recognisable.
    const std::string stem = folder + "/." + BaseNameOf(target) + ".";
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
        temporary_ = stem + RandomSuffix() + ".part";
        // 0666 so that the umask decides the final file's permissions, as for any new file.
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (fd < 0 && error != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        temporary_.clear();
        std::fprintf(stderr, "Can't open %s: %s\n", target.c_str(), std::strerror(error));
        return false;
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        error = errno;
        ::close(fd);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        std::fprintf(stderr, "Can't open %s: %s\n", target.c_str(), std::strerror(error));
        return false;
    }
    buffer_.resize(kStreamBufferBytes);
    std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (stream_ == nullptr) {
        return false;
    }
    if (size != 0 && std::fwrite(data, 1, size, stream_) != size) {
        ReportError("write", errno);
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    if (stream_ == nullptr) {
        return false;
    }
    // A full disk often shows itself only here, when the buffered bytes finally leave.
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
        ReportError("write", errno);
        Discard();
        return false;
    }
    if (::fsync(::fileno(stream_)) != 0) {
        ReportError("sync", errno);
        Discard();
        return false;
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        ReportError("close", errno);
        Discard();
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ReportError("rename", errno);
        Discard();
        return false;
    }
    temporary_.clear();
    buffer_ = {};
    return true;
}

void OutputFile::Discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    buffer_ = {};
}

void OutputFile::ReportError(const char* step, int error) const {
    std::fprintf(stderr, "Can't %s %s: %s\n", step, target_.c_str(), std::strerror(error));
}

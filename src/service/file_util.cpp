/*
 * File helpers built on POSIX descriptors. Reads are bounded, writes replace the file through a
 * synced temporary file and a rename, appends go to an O_APPEND descriptor, and SHA-256 comes from
 * OpenSSL's EVP interface. Each helper returns false, or "" for the hash, with `error` set from
 * errno.
 */
#include "service/file_util.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Closes the descriptor when the scope ends, so every early return in the readers and the appender
// releases it.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

std::string Describe(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked, so the loop advances past what was written and retries
// after EINTR. It returns false on any other error, with errno left for Describe.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string* contents,
                   std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = Describe("cannot open", path);
        return false;
    }
    FdCloser closer{fd};
    struct stat info {};
    // A directory, pipe or device is refused here, and so is a failed fstat, with the same
    // message.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = "not a regular file: " + path;
        return false;
    }
    contents->clear();
    char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = Describe("cannot read", path);
            return false;
        }
        if (got == 0) break;
        // The limit is checked before appending, so `contents` never grows past maxBytes. After
        // any failure it may still hold the part already read.
        if (contents->size() + static_cast<std::size_t>(got) > maxBytes) {
            *error = "file too large (over " + std::to_string(maxBytes) + " bytes): " + path;
            return false;
        }
        contents->append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& contents, unsigned mode,
                         std::string* error) {
    // mkstemp needs a writable, NUL-terminated buffer ending in "XXXXXX". It replaces those six
    // characters with a unique suffix, and `temp` takes the real name back below.
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = Describe("cannot create a file beside", path);
        return false;
    }
    temp = name.data();
    // mkstemp creates the file with mode 0600, hence the fchmod. fsync puts the data on disk
    // before the rename makes it visible under `path`.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
              WriteAll(fd, contents.data(), contents.size()) && fsync(fd) == 0;
    if (!ok) *error = Describe("cannot write", temp);
    // close can report a deferred write error, so a failing close also fails the write. It
    // overwrites `error` only when no earlier step already failed.
    if (close(fd) != 0 && ok) {
        *error = Describe("cannot write", temp);
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        *error = Describe("cannot replace", path);
        ok = false;
    }
    // On any failure the temporary file is removed and `path` keeps its previous contents.
    if (!ok) unlink(temp.c_str());
    return ok;
}

bool AppendLineToFile(const std::string& path, const std::string& line, unsigned mode,
                      std::string* error) {
    // With O_APPEND each write goes to the current end of the file, whoever else has it open.
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        *error = Describe("cannot open", path);
        return false;
    }
    FdCloser closer{fd};
    if (!WriteAll(fd, line.data(), line.size())) {
        *error = Describe("cannot write", path);
        return false;
    }
    return true;
}

std::string Sha256OfFile(const std::string& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = Describe("cannot open", path);
        return "";
    }
    FdCloser closer{fd};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        *error = "cannot start a SHA-256 digest";
        return "";
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            *error = Describe("cannot read", path);
            return "";
        }
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each digest byte becomes two hex digits, high nibble first, so a SHA-256 digest of 32 bytes
    // gives 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string ResolvePath(const std::string& folder, const std::string& path) {
    // An empty `path` is not absolute and yields `folder` + "/".
    if (!path.empty() && path.front() == '/') return path;
    return folder + "/" + path;
}

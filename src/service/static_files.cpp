/*
 * Serves two kinds of files from fixed folders. HelpPages reads one of two known pages whole into
 * the response. Downloads streams a named file in 64 KiB chunks through a content provider that
 * keeps the file open until the response is finished.
 */
#include "service/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "service/file_util.h"
#include "service/upgrade_manifest.h"

namespace {

// 1 << 20 is 1,048,576 bytes, the largest help page that will be read.
constexpr std::size_t kMaxPageBytes = 1 << 20;
constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

HelpPages::HelpPages(std::string folder) : folder_(std::move(folder)) {}

bool HelpPages::Serve(const std::string& name, httplib::Response& response) const {
    const char* file = nullptr;
    // Only these two names map to files, so the requested text itself never becomes part of a
    // path.
    if (name.empty()) file = "index.html";
    if (name == "audio") file = "audio.html";
    if (!file) return false;
    std::string page;
    std::string error;
    // A page that is missing, unreadable or larger than 1 MiB is treated as no page, and its error
    // text is dropped.
    if (!ReadWholeFile(folder_ + "/" + file, kMaxPageBytes, &page, &error)) return false;
    response.set_content(page, "text/html; charset=utf-8");
    return true;
}

Downloads::Downloads(std::string folder) : folder_(std::move(folder)) {}

bool Downloads::Serve(const std::string& name, httplib::Response& response) const {
    if (!IsDownloadName(name)) return false;
    const int fd = open((folder_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The descriptor lives as long as the response streams from it.
    auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
        close(*p);
        delete p;
    });
    struct stat info {};
    // Directories and other non-regular files are refused; returning here drops the last
    // reference, so the descriptor is closed.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    response.set_content_provider(
        size, "application/octet-stream",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Each call reads at most 64 KiB with pread at the requested offset, so no shared file
            // position is involved. When each call asks for the rest, a 153,600-byte file goes out
            // as 65,536 + 65,536 + 22,528 bytes.
            char buffer[kChunkBytes];
            const std::size_t want = length < kChunkBytes ? length : kChunkBytes;
            ssize_t got;
            do {
                got = pread(*file, buffer, want, static_cast<off_t>(offset));
            } while (got < 0 && errno == EINTR);
            // A file that shrank or cannot be read ends the transfer early; the client sees
            // fewer bytes than announced.
            if (got <= 0) return false;
            return sink.write(buffer, static_cast<std::size_t>(got));
        });
    return true;
}

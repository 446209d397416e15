/*
 * Wraps AtomicFileWriter with a one-megabyte stdio buffer and turns each failure into a "Can't
 * <step> <target>: <reason>" line for the reporter. Open must succeed before Write, and Commit
 * ends the file's use.
 */
#include "convert/output_file.h"

#include <cerrno>
#include <cstring>

namespace {

// Large stdio buffer: image files are written in long runs, and fewer system calls pay off.
constexpr std::size_t kStreamBufferBytes = 1 << 20;

}  // namespace

OutputFile::OutputFile(JobReporter reporter)
    : reporter_(reporter ? std::move(reporter) : ReportToStandardStreams) {}

bool OutputFile::Open(const std::string& target) {
    target_ = target;
    if (!file_.Open(target)) {
        ReportError("open", file_.Error());
        return false;
    }
    // setvbuf has to run before any output reaches the stream, so the buffer is sized and attached
    // right after a successful open.
    buffer_.resize(kStreamBufferBytes);
    std::setvbuf(file_.Stream(), buffer_.data(), _IOFBF, buffer_.size());
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (Stream() == nullptr) {
        return false;
    }
    if (size != 0 && std::fwrite(data, 1, size, Stream()) != size) {
        ReportError("write", errno);
        return false;
    }
    return true;
}

bool OutputFile::Commit() {
    const bool committed = file_.Commit();
    if (!committed) {
        ReportError(file_.FailedStep(), file_.Error());
    }
    // The buffer is released only after file_.Commit, once the stream that used it is done with
    // it.
    buffer_ = {};
    return committed;
}

void OutputFile::ReportError(const char* step, int error) const {
    reporter_(JobStream::kError,
              std::string("Can't ") + step + " " + target_ + ": " + std::strerror(error) + "\n");
}

#include "convert/heif_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "convert/meta_repair.h"

namespace {

class FileDescriptor {
  public:
    // Opened without waiting: a named pipe or a device is left to libheif as before.
    explicit FileDescriptor(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Reads exactly bytes.size() bytes at `offset`; false on a short read.
bool ReadAt(int fd, std::uint64_t offset, std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The top-level meta box: its offset and its bytes. None when the boxes before it do not parse,
// there is none, or it is too large.
std::optional<std::uint64_t> FindMetaBox(int fd, std::uint64_t fileSize,
                                         std::vector<std::uint8_t>& metaBox) {
    for (std::uint64_t offset = 0; offset < fileSize;) {
        std::vector<std::uint8_t> header(
            static_cast<std::size_t>(std::min(kLongestBoxHeader, fileSize - offset)));
        if (!ReadAt(fd, offset, header)) return std::nullopt;
        const auto box = ParseBoxHeader(header.data(), header.size(), offset, fileSize);
        if (!box) return std::nullopt;
        if (box->type == FourCc("meta")) {
            if (box->size > kMaxMetaBoxBytes) return std::nullopt;
            metaBox.resize(static_cast<std::size_t>(box->size));
            if (!ReadAt(fd, offset, metaBox)) return std::nullopt;
            return offset;
        }
        offset += box->size;
    }
    return std::nullopt;
}

// The first bytes of an item's data (its extents in order), from idat or from the file; fewer
// when the item is shorter, none when an extent lies outside its container.
std::optional<std::vector<std::uint8_t>> ItemHead(const HeifMeta& meta,
                                                  const std::vector<std::uint8_t>& metaBox, int fd,
                                                  std::uint64_t fileSize, std::uint32_t item,
                                                  std::size_t wanted) {
    const ItemLocation* location = meta.Location(item);
    if (location == nullptr || location->dataReference != 0) return std::nullopt;
    std::vector<std::uint8_t> head;
    for (const ItemExtent& extent : location->extents) {
        if (head.size() >= wanted) break;
        std::uint64_t start = location->baseOffset + extent.offset;
        std::uint64_t end = 0;
        if (location->constructionMethod == 1) {
            if (!meta.idat) return std::nullopt;
            end = meta.idat->End() - meta.idat->PayloadOffset();
        } else if (location->constructionMethod == 0) {
            end = fileSize;
        } else {
            return std::nullopt;  // data inside another item: left to libheif
        }
        if (start < location->baseOffset || start > end) return std::nullopt;
        const std::uint64_t length = extent.length == 0 ? end - start : extent.length;
        if (length > end - start) return std::nullopt;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, wanted - head.size()));
        std::vector<std::uint8_t> part(take);
        if (location->constructionMethod == 1) {
            const auto from =
                metaBox.begin() + static_cast<std::ptrdiff_t>(meta.idat->PayloadOffset() + start);
            std::copy(from, from + static_cast<std::ptrdiff_t>(take), part.begin());
        } else if (!ReadAt(fd, start, part)) {
            return std::nullopt;
        }
        head.insert(head.end(), part.begin(), part.end());
    }
    return head;
}

// The canvases of the grid and overlay items whose descriptors can be read.
std::vector<DerivedCanvas> ReadCanvases(const HeifMeta& meta,
                                        const std::vector<std::uint8_t>& metaBox, int fd,
                                        std::uint64_t fileSize) {
    constexpr std::size_t kDescriptorHead = 32;  // both canvas fields, 32-bit, lie within it
    std::vector<DerivedCanvas> canvases;
    for (const HeifItem& item : meta.items) {
        if (item.type != FourCc("grid") && item.type != FourCc("iovl")) continue;
        const auto head = ItemHead(meta, metaBox, fd, fileSize, item.id, kDescriptorHead);
        DerivedCanvas canvas;
        canvas.item = item.id;
        if (head && ReadCanvas(item.type, *head, canvas)) canvases.push_back(canvas);
    }
    return canvases;
}

// Opens `path` when it is a regular file (a pipe or a device is left to libheif as it is) and
// gives its size.
std::optional<std::uint64_t> OpenRegularFile(const std::string& path,
                                             std::optional<FileDescriptor>& file) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    file.emplace(path);
    if (file->Get() < 0 || ::fstat(file->Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// The meta box of an open file as the engine reads it, and the canvases it describes. `meta` is
// none when there is no meta box the engine can read.
struct MetaRead {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> box;
    std::optional<HeifMeta> meta;
    std::vector<DerivedCanvas> canvases;
};

MetaRead ReadMeta(int fd, std::uint64_t fileSize) {
    MetaRead read;
    if (const auto offset = FindMetaBox(fd, fileSize, read.box)) {
        read.offset = *offset;
        read.meta = ParseMetaBox(read.box);
        if (read.meta) read.canvases = ReadCanvases(*read.meta, read.box, fd, fileSize);
    }
    return read;
}

}  // namespace

std::optional<HeifHeader> ReadHeifHeader(const std::string& path) {
    std::optional<FileDescriptor> file;
    const auto fileSize = OpenRegularFile(path, file);
    if (!fileSize) return std::nullopt;
    MetaRead read = ReadMeta(file->Get(), *fileSize);
    if (!read.meta) return std::nullopt;
    return HeifHeader{std::move(*read.meta), std::move(read.canvases)};
}

heif_error ReadHeifFile(heif_context* context, const std::string& path, HeifFileInput& input) {
    input = HeifFileInput{};
    std::optional<FileDescriptor> file;
    if (const auto fileSize = OpenRegularFile(path, file)) {
        MetaRead read = ReadMeta(file->Get(), *fileSize);
        input.metaOffset = read.offset;
        input.meta = std::move(read.meta);
        input.canvases = std::move(read.canvases);
        if (input.meta) {
            input.refusal = DerivationProblem(*input.meta);
            if (!input.refusal.empty()) {
                return heif_error{heif_error_Invalid_input, heif_suberror_Unspecified,
                                  "refused before reading"};
            }
        }
        if (input.meta && *fileSize <= kMaxMendedFileBytes) {
            if (auto mended = RepairMetaForLibheif(read.box, *input.meta, input.metaOffset)) {
                input.bytes.resize(static_cast<std::size_t>(*fileSize));
                if (ReadAt(file->Get(), 0, input.bytes)) {
                    std::copy(mended->begin(), mended->end(),
                              input.bytes.begin() + static_cast<std::ptrdiff_t>(input.metaOffset));
                    input.meta = ParseMetaBox(*mended);
                    input.mended = true;
                } else {
                    input.bytes.clear();
                }
            }
        }
    }
    heif_context_set_maximum_image_size_limit(
        context, LibheifSideLimit(input.meta ? &*input.meta : nullptr, input.canvases));
    if (input.mended) {
        return heif_context_read_from_memory_without_copy(context, input.bytes.data(),
                                                          input.bytes.size(), nullptr);
    }
    return heif_context_read_from_file(context, path.c_str(), nullptr);
}

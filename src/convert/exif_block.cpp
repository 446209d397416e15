#include "convert/exif_block.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kIfdEntryBytes = 12;

constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagGpsIfd = 0x8825;
constexpr std::uint16_t kTagInteropIfd = 0xA005;
constexpr std::uint16_t kTagThumbnailOffset = 0x0201;
constexpr std::uint16_t kTagThumbnailLength = 0x0202;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
// Exif sub-directories nest at most two deep (IFD0 -> Exif -> Interop); more is a loop.
constexpr int kMaxIfdDepth = 3;
// Directory entries one measurement may visit. Entries that point at sub-directories are walked
// into, so a crafted block whose directories all point at the next one would otherwise cost
// entries^4 steps; honest blocks have a few hundred entries, and anything near this many could
// not fit one marker anyway.
constexpr std::size_t kMaxEntryVisits = std::size_t{1} << 16;

std::size_t TypeSize(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
        case 3:
        case 8:
            return 2;  // SHORT, SSHORT
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;  // LONG, SLONG, FLOAT, IFD
        case 5:
        case 10:
        case 12:
            return 8;  // RATIONAL, SRATIONAL, DOUBLE
        default:
            return 0;
    }
}

// Bounds-checked access to a TIFF structure in either byte order.
class Tiff {
  public:
    explicit Tiff(std::vector<std::uint8_t>& bytes)
        : bytes_(bytes), bigEndian_(bytes.size() >= 2 && bytes[0] == 'M') {}

    std::size_t Size() const { return bytes_.size(); }
    bool Has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::uint16_t U16(std::size_t at) const {
        const std::uint8_t* p = bytes_.data() + at;
        return bigEndian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                          : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t U32(std::size_t at) const {
        const std::uint8_t* p = bytes_.data() + at;
        return bigEndian_ ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                             std::uint32_t{p[2]} << 8 | p[3])
                          : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                             std::uint32_t{p[1]} << 8 | p[0]);
    }
    void PutU16(std::size_t at, std::uint16_t v) {
        std::uint8_t* p = bytes_.data() + at;
        p[bigEndian_ ? 0 : 1] = static_cast<std::uint8_t>(v >> 8);
        p[bigEndian_ ? 1 : 0] = static_cast<std::uint8_t>(v);
    }
    void PutU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes_[at + (bigEndian_ ? 3 - i : i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    std::uint32_t FirstIfd() const { return U32(4); }

    // Where the "next directory" link of the directory at `ifd` lives; 0 when out of bounds.
    std::size_t NextLinkOf(std::size_t ifd) const {
        if (!Has(ifd, 2)) {
            return 0;
        }
        const std::size_t link = ifd + 2 + kIfdEntryBytes * U16(ifd);
        return Has(link, 4) ? link : 0;
    }

    // End of the directory at `ifd` and of everything it points to (values, sub-directories,
    // with `withThumbnail` the thumbnail image). 0 when the structure runs out of bounds or the
    // walk uses up `entryBudget`.
    std::size_t Extent(std::size_t ifd, bool withThumbnail, int depth,
                       std::size_t& entryBudget) const {
        const std::size_t link = NextLinkOf(ifd);
        if (link == 0 || ifd < kTiffHeaderBytes || depth > kMaxIfdDepth) {
            return 0;
        }
        std::size_t end = link + 4;
        std::uint32_t thumbnailOffset = 0;
        std::uint32_t thumbnailLength = 0;
        for (std::size_t entry = ifd + 2; entry < link; entry += kIfdEntryBytes) {
            if (entryBudget == 0) {
                return 0;
            }
            --entryBudget;
            const std::uint16_t tag = U16(entry);
            const std::uint16_t type = U16(entry + 2);
            const std::uint64_t bytes = std::uint64_t{TypeSize(type)} * U32(entry + 4);
            const std::uint32_t value = U32(entry + 8);
            if (bytes > 4) {
                if (!Has(value, bytes)) {
                    return 0;
                }
                end = std::max<std::size_t>(end, value + bytes);
            }
            if (tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteropIfd) {
                const std::size_t sub = Extent(value, false, depth + 1, entryBudget);
                if (sub == 0) {
                    return 0;
                }
                end = std::max(end, sub);
            }
            if (tag == kTagThumbnailOffset) thumbnailOffset = value;
            if (tag == kTagThumbnailLength) thumbnailLength = value;
        }
        if (withThumbnail && thumbnailLength != 0) {
            if (!Has(thumbnailOffset, thumbnailLength)) {
                return 0;
            }
            end = std::max<std::size_t>(end, std::size_t{thumbnailOffset} + thumbnailLength);
        }
        return end;
    }

    void SetOrientationUpright() {
        const std::size_t ifd = FirstIfd();
        const std::size_t link = NextLinkOf(ifd);
        if (link == 0) {
            return;
        }
        for (std::size_t entry = ifd + 2; entry < link; entry += kIfdEntryBytes) {
            if (U16(entry) != kTagOrientation || U32(entry + 4) != 1) {
                continue;
            }
            if (U16(entry + 2) == kTypeShort) {
                PutU16(entry + 8, 1);
            } else if (U16(entry + 2) == kTypeLong) {
                PutU32(entry + 8, 1);
            }
        }
    }

  private:
    std::vector<std::uint8_t>& bytes_;
    bool bigEndian_;
};

bool IsTiffHeaderAt(const std::vector<std::uint8_t>& block, std::size_t at) {
    if (at > block.size() || block.size() - at < kTiffHeaderBytes) {
        return false;
    }
    const std::uint8_t* p = block.data() + at;
    return (p[0] == 'I' && p[1] == 'I' && p[2] == 0x2A && p[3] == 0) ||
           (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 0x2A);
}

// Where the TIFF structure starts in a HEIF Exif item. The offset field is trusted when it
// points at a TIFF header; writers that left the field out, or wrote it as 0 before an
// "Exif\0\0" prefix, are recognised by the header itself.
std::optional<std::size_t> FindTiffStart(const std::vector<std::uint8_t>& block) {
    std::vector<std::size_t> candidates;
    if (block.size() >= 4) {
        const std::uint64_t offset = std::uint64_t{block[0]} << 24 | std::uint64_t{block[1]} << 16 |
                                     std::uint64_t{block[2]} << 8 | block[3];
        if (offset <= block.size()) {
            candidates.push_back(4 + static_cast<std::size_t>(offset));
        }
        candidates.push_back(4);
        candidates.push_back(4 + kExifHeader.size());
    }
    candidates.push_back(kExifHeader.size());
    candidates.push_back(0);
    for (const std::size_t at : candidates) {
        if (IsTiffHeaderAt(block, at)) {
            return at;
        }
    }
    return std::nullopt;
}

}  // namespace

bool HasExifBlock(const heif_image_handle* handle) {
    heif_item_id id = 0;
    return heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) > 0;
}

std::optional<std::vector<std::uint8_t>> CopyExifBlock(const heif_image_handle* handle) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) {
        return std::nullopt;
    }
    return block;
}

std::optional<std::vector<std::uint8_t>> ExifApp1Payload(const std::vector<std::uint8_t>& block) {
    const auto start = FindTiffStart(block);
    if (!start) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> tiffBytes(block.begin() + static_cast<std::ptrdiff_t>(*start),
                                        block.end());
    Tiff tiff(tiffBytes);
    tiff.SetOrientationUpright();

    constexpr std::size_t kMaxTiffBytes = kMaxJpegMarkerPayload - kExifHeader.size();
    if (tiffBytes.size() > kMaxTiffBytes) {
        const std::size_t ifd0 = tiff.FirstIfd();
        std::size_t entryBudget = kMaxEntryVisits;
        const std::size_t mainEnd = tiff.Extent(ifd0, false, 0, entryBudget);
        if (mainEnd == 0) {
            return std::nullopt;
        }
        std::size_t end = mainEnd;
        const std::size_t link = tiff.NextLinkOf(ifd0);
        const std::uint32_t ifd1 = tiff.U32(link);
        const std::size_t withThumbnail = ifd1 != 0 ? tiff.Extent(ifd1, true, 0, entryBudget) : 0;
        if (withThumbnail != 0 && std::max(mainEnd, withThumbnail) <= kMaxTiffBytes) {
            end = std::max(mainEnd, withThumbnail);
        } else {
            tiff.PutU32(link, 0);
        }
        if (end > kMaxTiffBytes) {
            return std::nullopt;
        }
        tiffBytes.resize(end);
    }

    std::vector<std::uint8_t> payload(kExifHeader.begin(), kExifHeader.end());
    payload.insert(payload.end(), tiffBytes.begin(), tiffBytes.end());
    return payload;
}

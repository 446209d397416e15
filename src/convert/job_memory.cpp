#include "convert/job_memory.h"

#include <unistd.h>

#include <algorithm>

#include "convert/heif_file_reader.h"

namespace {

constexpr std::uint64_t kMinimumBudget = std::uint64_t{1} << 30;
// Threads, libraries, the file's own bytes, a writer's rows.
constexpr std::uint64_t kJobAllowance = std::uint64_t{32} * 1024 * 1024;
// Samples per pixel alive at the peak: libheif's decoded planes (up to three) and the converted
// image it hands over (up to four interleaved).
constexpr std::uint64_t kSamplesAtPeak = 7;

struct PictureFacts {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int bits = 8;
};

int BitsOf(const HeifMeta& meta, std::uint32_t item) {
    for (const ItemProperty* property : meta.PropertiesOf(item)) {
        if (property->bitsPerChannel > 0) return property->bitsPerChannel;
    }
    return 0;
}

// The primary image's size and depth; an identity or grid takes the depth of its first input.
PictureFacts PrimaryFacts(const HeifHeader& header) {
    PictureFacts facts;
    const HeifMeta& meta = header.meta;
    std::uint32_t item = meta.primaryId;
    for (const DerivedCanvas& canvas : header.canvases) {
        if (canvas.item == item) {
            facts.width = canvas.width;
            facts.height = canvas.height;
        }
    }
    if (facts.width == 0) {
        for (const ItemProperty* property : meta.PropertiesOf(item)) {
            if (property->box.type == FourCc("ispe")) {
                facts.width = property->width;
                facts.height = property->height;
            }
        }
    }
    for (int hop = 0; hop < 4 && item != 0; ++hop) {
        if (const int bits = BitsOf(meta, item); bits > 0) {
            facts.bits = bits;
            break;
        }
        const auto inputs = meta.ReferencesFrom(item, FourCc("dimg"));
        item = inputs.empty() ? 0 : inputs.front();
    }
    return facts;
}

}  // namespace

std::uint64_t DefaultConversionMemoryBudget() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kMinimumBudget;
    const std::uint64_t physical =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return std::max(kMinimumBudget, physical / 2);
}

std::uint64_t EstimateConversionPeakBytes(const std::string& inputPath, const std::string& format) {
    const auto header = ReadHeifHeader(inputPath);
    if (!header) return kUnknownJobPeakBytes;
    const PictureFacts facts = PrimaryFacts(*header);
    if (facts.width == 0 || facts.height == 0) return kUnknownJobPeakBytes;
    // Sides are 32-bit: the product fits 64 bits, the multiples below stay far from overflow for
    // any picture within the pixel cap, and a larger one is refused before decoding anyway.
    const std::uint64_t pixels =
        std::min<std::uint64_t>(facts.width * facts.height, std::uint64_t{1} << 40);
    const std::uint64_t bytesPerSample = facts.bits > 8 ? 2 : 1;
    std::uint64_t peak = pixels * bytesPerSample * kSamplesAtPeak + kJobAllowance;
    // The JPEG writer scales deeper samples to 8 bits into copies of the three planes.
    if (format == "jpg" && facts.bits > 8) peak += pixels * 3 / 2;
    return peak;
}

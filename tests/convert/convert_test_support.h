// Shared helpers of the conversion tests: running a job and collecting its notifications,
// making small HEIF files with libheif's own encoder, and reading the written files back with
// libpng and libjpeg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_task.h"

namespace convert_test {

using Bytes = std::vector<std::uint8_t>;

std::string CorpusPath(const std::string& relative);

// A fresh empty folder below the system's temporary folder, removed at destruction.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Names of everything in the folder.
    std::vector<std::string> Entries() const;

  private:
    std::filesystem::path folder_;
};

struct JobOutcome {
    std::vector<TaskStatus> notifications;  // in arrival order
    std::string errors;                     // what the job wrote to standard error
};

// Runs one job on the calling thread and collects its notifications.
JobOutcome RunJob(const std::string& input, const std::string& output, const std::string& format,
                  int quality = 90, bool keepExif = true, int taskId = 7);

// Takes every WM_TASK_STATUS for `owner` that arrives within `timeoutMs` until `count` came.
std::vector<TaskStatus> CollectStatuses(HWND owner, std::size_t count, int timeoutMs = 60000);

// Properties of a HEIF file made for a test.
struct HeifFixture {
    int width = 64;
    int height = 48;
    bool alpha = false;
    Bytes icc;   // attached as a raw "prof" profile when not empty
    Bytes exif;  // attached as an Exif block (a TIFF structure) when not empty
};
// Encodes a gradient with x265 and writes it to `path`; fails the test on error.
void WriteHeif(const std::string& path, const HeifFixture& fixture);

// The decoder's own rendering of the primary image, interleaved.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    int bytesPerSample = 1;
    Bytes pixels;  // rows packed without padding; 16-bit samples big-endian
};
DecodedImage DecodeWithLibheif(const std::string& path, bool alpha, bool sixteenBit);

struct PngFile {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colorType = 0;
    std::optional<Bytes> icc;
    Bytes pixels;  // rows packed without padding
};
PngFile ReadPng(const std::string& path);

struct JpegMarker {
    int code;
    Bytes payload;
};
struct JpegFile {
    int width = 0;
    int height = 0;
    std::vector<JpegMarker> markers;  // APPn markers in file order
    Bytes rgb;                        // decoded pixels, when asked for
};
JpegFile ReadJpeg(const std::string& path, bool decodePixels = false);

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// A little TIFF structure with IFD0 holding Orientation = `orientation`.
Bytes TiffWithOrientation(bool bigEndian, std::uint16_t orientation);
// The IFD0 Orientation of an APP1 payload ("Exif\0\0" + TIFF); 0 when there is none.
int OrientationInApp1(const Bytes& payload);

}  // namespace convert_test

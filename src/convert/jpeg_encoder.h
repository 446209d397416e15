// The writer for "jpg": a baseline JPEG from the decoded YCbCr 4:2:0 planes, with the photo's
// Exif block (APP1, when asked to keep it) and its raw ICC profile (APP2 chunks).
#pragma once

#include <cstdint>

#include "convert/encoder.h"

class JpegEncoder : public Encoder {
  public:
    // A quality outside 0..100 is replaced by 90.
    explicit JpegEncoder(std::int32_t quality, bool keepExif = true);

    heif_colorspace ColorspaceFor(bool hasAlpha) const override;
    heif_chroma ChromaFor(bool hasAlpha, int lumaBits) const override;
    bool WriteImage(const heif_image_handle* handle, heif_image* image,
                    const std::string& path) override;

    std::int32_t Quality() const { return quality_; }

  private:
    std::int32_t quality_;
    bool keepExif_;
};

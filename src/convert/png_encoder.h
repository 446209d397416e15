// The writer for "png": 8-bit RGB or RGBA for 8-bit sources, 16-bit for deeper ones, the raw ICC
// profile as an iCCP chunk.
#pragma once

#include "convert/encoder.h"

class PngEncoder : public Encoder {
  public:
    heif_colorspace ColorspaceFor(bool hasAlpha) const override;
    heif_chroma ChromaFor(bool hasAlpha, int lumaBits) const override;
    bool WriteImage(const heif_image_handle* handle, heif_image* image,
                    const std::string& path) override;
};

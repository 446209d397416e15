// The writer for "bmp": an uncompressed 32-bit bitmap, bottom-up, B G R A per pixel, after a
// 1024-byte grey colour table that readers skip by the pixel-data offset.
#pragma once

#include "convert/encoder.h"

class BmpEncoder : public Encoder {
  public:
    heif_colorspace ColorspaceFor(bool hasAlpha) const override;
    heif_chroma ChromaFor(bool hasAlpha, int lumaBits) const override;
    bool WriteImage(const heif_image_handle* handle, heif_image* image,
                    const std::string& path) override;
};

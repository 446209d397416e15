/*
 * Gives the base writer a do-nothing decoding-options hook and makes a new writer for each output
 * format; only the JPEG writer receives quality and keepExif.
 */
#include "convert/encoder.h"

#include "convert/bmp_encoder.h"
#include "convert/jpeg_encoder.h"
#include "convert/png_encoder.h"

void Encoder::PrepareDecodingOptions(const heif_image_handle*, heif_decoding_options*) const {}

std::unique_ptr<Encoder> EncoderFor(OutputFormat format, int quality, bool keepExif) {
    switch (format) {
        case OutputFormat::kJpg:
            return std::make_unique<JpegEncoder>(quality, keepExif);
        case OutputFormat::kPng:
            return std::make_unique<PngEncoder>();
        case OutputFormat::kBmp:
            return std::make_unique<BmpEncoder>();
    }
    // Reached only for a value that matches none of the three enumerators.
    return nullptr;
}

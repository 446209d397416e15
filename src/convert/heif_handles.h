// Owners for the libheif objects the conversion engine obtains, so that every path out of a job
// releases what it took, and the one place that turns a heif_error into text.
#pragma once

#include <libheif/heif.h>

#include <memory>
#include <string>

struct HeifContextRelease {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifDecodingOptionsRelease {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct HeifEncoderRelease {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};

using HeifContextPtr = std::unique_ptr<heif_context, HeifContextRelease>;
using HeifHandlePtr = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using HeifImagePtr = std::unique_ptr<heif_image, HeifImageRelease>;
using HeifDecodingOptionsPtr = std::unique_ptr<heif_decoding_options, HeifDecodingOptionsRelease>;
using HeifEncoderPtr = std::unique_ptr<heif_encoder, HeifEncoderRelease>;

// libheif's own message for an error; some errors come without one.
inline std::string HeifErrorText(const heif_error& error) {
    if (error.message != nullptr && error.message[0] != '\0') {
        return error.message;
    }
    return "error code " + std::to_string(static_cast<int>(error.code)) + "." +
           std::to_string(static_cast<int>(error.subcode));
}

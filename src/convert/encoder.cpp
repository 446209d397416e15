#include "convert/encoder.h"

void Encoder::PrepareDecodingOptions(const heif_image_handle*, heif_decoding_options*) const {}

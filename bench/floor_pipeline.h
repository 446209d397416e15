// The least work a conversion can do: libheif decodes straight into what the writer needs and
// the bare encoder writes it to a plain file. The benchmark measures the engine against it.
#pragma once

#include <string>

// Converts `input` to `output` in `format` ("jpg", "png", "bmp"); true when a file was written.
// `defaultPng` writes PNG with libpng's default compression settings instead of the engine's.
bool FloorConvert(const std::string& input, const std::string& output, const std::string& format,
                  int quality, bool defaultPng = false);

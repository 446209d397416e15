// Splitting a text at a set of delimiter characters.
#pragma once

#include <string>
#include <vector>

// The maximal runs of characters of `text` that are not in `delimiters`, in order. Empty tokens
// (from leading, trailing or repeated delimiters) are left out; a null or empty text gives none.
// `text` is not changed.
std::vector<std::string> SplitTokens(const char* text, const char* delimiters);

/*
 * Walks the text with string_view searches, from each token's first character to the next
 * delimiter and then past the whole run of delimiters.
 */
#include "upgrade/split_tokens.h"

#include <string_view>

std::vector<std::string> SplitTokens(const char* text, const char* delimiters) {
    std::vector<std::string> tokens;
    if (!text) return tokens;
    const std::string_view rest(text);
    // Null delimiters split nothing: "a.b" gives one token.
    const std::string_view separators(delimiters ? delimiters : "");
    std::size_t start = rest.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        const std::size_t end = rest.find_first_of(separators, start);
        tokens.emplace_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? end : rest.find_first_not_of(separators, end);
    }
    return tokens;
}

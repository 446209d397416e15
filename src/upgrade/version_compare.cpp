/*
 * Parses a version text into three numbers and compares two such triples field by field.
 */
#include "upgrade/version_compare.h"

#include <tuple>
#include <vector>

#include "upgrade/split_tokens.h"

namespace {

// Nine digits always fit in an int; a version field never needs more.
constexpr std::size_t kMaxFieldDigits = 9;

std::optional<int> ParseField(const std::string& field) {
    // Nine digits at most keep value * 10 inside an int: 999999999 is the largest field read, and
    // "1234567890" is refused.
    if (field.empty() || field.size() > kMaxFieldDigits) return std::nullopt;
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<VersionTriple> ParseVersion(const std::string& text, std::string* why) {
    // SplitTokens drops empty fields, so "1..2.3" and ".1.2.3" both read as 1, 2, 3.
    const std::vector<std::string> fields = SplitTokens(text.c_str(), ".");
    if (fields.size() < 3) {
        if (why) *why = "fewer than three fields";
        return std::nullopt;
    }
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> number = ParseField(fields[i]);
        if (!number) {
            if (why) *why = "field \"" + fields[i] + "\" is not a number";
            return std::nullopt;
        }
        numbers[i] = *number;
    }
    return VersionTriple{numbers[0], numbers[1], numbers[2]};
}

bool IsNewerVersion(const VersionTriple& offered, const VersionTriple& own) {
    // std::tie compares member by member: for 1.10.0 against 1.9.0 the minors decide, 10 > 9.
    return std::tie(offered.major, offered.minor, offered.revision) >
           std::tie(own.major, own.minor, own.revision);
}

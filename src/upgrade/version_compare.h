// Versions as the upgrade check reads them: major, minor and revision.
#pragma once

#include <optional>
#include <string>

struct VersionTriple {
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// The first three dot-separated fields of `text`, each read as a base-10 number (empty fields,
// as in "1..2.0", are skipped; fields after the third are ignored). Nothing, with the reason in
// `why`, when there are fewer than three fields or one of the three is not a number of at most
// nine digits: such a version is never taken to be newer.
std::optional<VersionTriple> ParseVersion(const std::string& text, std::string* why = nullptr);

// Whether `offered` is higher than `own`: the majors decide, then the minors, then the revisions,
// each compared as a number (1.10.0 is higher than 1.9.0).
bool IsNewerVersion(const VersionTriple& offered, const VersionTriple& own);

/*
 * Parses INI text into a list of lines that keeps every original line, including comments and
 * blanks, tagged with its section and, for key lines, its key and value. Get searches that list,
 * Set edits it in place or inserts into it, and Text or Save writes it back line by line.
 */
#include "service/ini_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "service/file_util.h"

namespace {

// Strips spaces, tabs and carriage returns at both ends; text made only of these becomes "".
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<IniFile> IniFile::Load(const std::string& path, std::string* error,
                                     std::size_t maxBytes) {
    std::string text;
    if (!ReadWholeFile(path, maxBytes, &text, error)) return std::nullopt;
    return FromText(text);
}

IniFile IniFile::FromText(const std::string& text) {
    IniFile file;
    std::istringstream in(text);
    std::string raw;
    std::string section;
    while (std::getline(in, raw)) {
        // A CRLF file loses its CR here, so Text later writes it back with LF endings only.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line{raw, section, "", "", false};
        const std::string trimmed = Trim(raw);
        // "[ name ]" becomes section "name". Lines before the first header belong to section "".
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
            section = Trim(trimmed.substr(1, trimmed.size() - 2));
            line.section = section;
            line.header = true;
        } else if (!trimmed.empty() && trimmed.front() != '#' && trimmed.front() != ';') {
            // The split is at the first '=', so a value may itself contain '='. Inline comments
            // are not removed: "a = b # c" gives value "b # c". A non-comment line without '='
            // keeps only its text.
            const auto equals = trimmed.find('=');
            if (equals != std::string::npos) {
                line.key = Trim(trimmed.substr(0, equals));
                line.value = Trim(trimmed.substr(equals + 1));
            }
        }
        file.lines_.push_back(std::move(line));
    }
    return file;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
    for (const Line& line : lines_) {
        // The scan runs in file order and the key must be non-empty, so the first matching key
        // wins and comment or header lines never match.
        if (!line.key.empty() && line.section == section && line.key == key) return line.value;
    }
    return std::nullopt;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string oneLine = value;
    for (char& c : oneLine) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    oneLine = Trim(oneLine);
    // A key line is always rewritten in "key = value" form, so the original spacing of a replaced
    // line is lost.
    const std::string text = key + " = " + oneLine;
    std::size_t lastOfSection = lines_.size();
    bool sectionSeen = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.section != section) continue;
        if (line.key == key) {
            line.text = text;
            line.value = oneLine;
            return;
        }
        sectionSeen = true;
        // Blank lines and comments at a section's end belong to whatever follows.
        if (!line.key.empty() || line.header) lastOfSection = i;
    }
    Line added{text, section, key, oneLine, false};
    if (!sectionSeen) {
        // A blank separator line goes before the new section unless the file is empty or already
        // ends with a blank line. It takes the last line's section, so it stays with what comes
        // before it.
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) {
            lines_.push_back(Line{"", lines_.back().section, "", "", false});
        }
        lines_.push_back(Line{"[" + section + "]", section, "", "", true});
        lines_.push_back(std::move(added));
        return;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1,
                  std::move(added));
}

// Every line gets '\n', so the output always ends with a newline, even when the input did not.
std::string IniFile::Text() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += '\n';
    }
    return text;
}

bool IniFile::Save(const std::string& path, std::string* error) const {
    // Saved files get mode 0644.
    return WriteFileAtomically(path, Text(), 0644, error);
}

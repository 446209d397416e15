// A small INI file: "[section]" lines, "key = value" lines, "#" or ";" comment lines.
//
// Reading keeps every line, so a file edited by a person and then changed with Set keeps its
// comments and order. Keys and sections are case-sensitive; the first of two equal keys wins.
#pragma once

#include <optional>
#include <string>
#include <vector>

class IniFile {
  public:
    // Reads `path`; nullopt (and `error` set) when it cannot be read or is larger than `maxBytes`.
    static std::optional<IniFile> Load(const std::string& path, std::string* error,
                                       std::size_t maxBytes = 1 << 20);
    static IniFile FromText(const std::string& text);

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Replaces the key's value, or adds the key at the end of its section (adding the section
    // at the end of the file when it is missing). Values are kept on one line.
    void Set(const std::string& section, const std::string& key, const std::string& value);

    std::string Text() const;
    // Writes the whole file to a temporary file beside `path` and renames it over `path`.
    bool Save(const std::string& path, std::string* error) const;

  private:
    struct Line {
        std::string text;     // the line as read or written, without its end of line
        std::string section;  // the section it belongs to
        std::string key;      // "" unless it is a key line
        std::string value;
        bool header;  // a "[section]" line
    };
    std::vector<Line> lines_;
};

// The user's choices that persist between runs: "configure.ini" in the per-user "Palomarix/Config"
// folder. Section "global" holds the converter's choices; section "service" says which web
// service the program talks to and which extra certificate authority it trusts for it.
//
// Threads: any thread. The file's path is computed once per process under a lock; reads and
// writes are serialised by the profile-string functions underneath.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

inline constexpr wchar_t kSettingsSection[] = L"global";
inline constexpr wchar_t kSettingsFileName[] = L"configure.ini";
// Every read goes through a buffer of this many characters, terminator included; longer values
// are cut.
inline constexpr std::size_t kSettingBufferSize = 260;

inline constexpr wchar_t kOutputDirKey[] = L"output-dir";        // "" means the default folder
inline constexpr wchar_t kImageFormatKey[] = L"image-format";    // "jpg", "png" or "bmp"
inline constexpr wchar_t kImageQualityKey[] = L"image-quality";  // whole number as text
inline constexpr wchar_t kImageExifKey[] = L"image-exif";        // "1" keeps Exif, "0" drops it

inline constexpr wchar_t kServiceSection[] = L"service";
// An https:// address; empty means the service built into the program.
inline constexpr wchar_t kServiceBaseUrlKey[] = L"base-url";
// A PEM file of certificate authorities trusted besides the system's own; empty for none.
inline constexpr wchar_t kServiceCaFileKey[] = L"ca-file";

inline constexpr std::wstring_view kImageFormatChoices[] = {L"jpg", L"png", L"bmp"};
inline constexpr std::wstring_view kImageExifChoices[] = {L"0", L"1"};

struct SettingDefault {
    std::wstring_view key;
    std::wstring_view value;  // what a missing key reads as
    // The values the key may hold: one of `choices`, or, when there are none, a whole number
    // from `minimum` to `maximum`, or, when minimum > maximum, any text.
    std::span<const std::wstring_view> choices = {};
    int minimum = 1;
    int maximum = 0;
    std::wstring_view section = kSettingsSection;
};

// Every key, its default and its allowed values. Keys are unique across sections.
inline constexpr SettingDefault kSettingDefaults[] = {
    {kOutputDirKey, L""},
    {kImageFormatKey, L"jpg", kImageFormatChoices},
    {kImageQualityKey, L"90", {}, 0, 100},
    {kImageExifKey, L"1", kImageExifChoices},
    {kServiceBaseUrlKey, L"", {}, 1, 0, kServiceSection},
    {kServiceCaFileKey, L"", {}, 1, 0, kServiceSection},
};

// The default of `key` from the table; "" for a key that is not in it.
std::wstring_view DefaultSetting(std::wstring_view key);
// Whether `value` is one `key` may hold (false for a key not in the table).
bool IsAllowedSetting(std::wstring_view key, std::wstring_view value);

// Full path of the settings file. Also re-creates its folder, so a folder deleted while the
// program runs comes back at the next access.
std::wstring GetConfigureIniPath();

// Reads section/key into `buffer` (kSettingBufferSize characters), `defaultValue` when missing.
// True when at least one character was copied.
bool ReadConfigValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                     wchar_t (&buffer)[kSettingBufferSize]);
// Writes section/key; true on success.
bool WriteConfigValue(const wchar_t* section, const wchar_t* key, const wchar_t* value);

// The section `key` belongs to: its section in kSettingDefaults, "global" for a key not in it.
std::wstring_view SectionOfSetting(std::wstring_view key);

// The value of `key` in its section, or its default from kSettingDefaults.
std::wstring ReadSetting(std::wstring_view key);
bool WriteSetting(std::wstring_view key, const std::wstring& value);
// ReadSetting, but a stored value the key may not hold (edited by hand, say) reads as the default.
std::wstring ReadAllowedSetting(std::wstring_view key);

// The folder converted files go to, created if missing: the "output-dir" setting trimmed of
// white space, or, when that is empty, the "Heic" folder in the user's pictures folder (which is
// not written back). The pictures folder is the XDG one, else ~/Pictures.
std::wstring GetOutputFolder();

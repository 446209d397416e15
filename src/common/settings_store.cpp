/*
 * Looks up each key's section, default and allowed values in kSettingDefaults, and reads or writes
 * values through the profile-string functions on one settings file. A read falls back to the table
 * default when the key is missing; ReadAllowedSetting also falls back when the stored value breaks
 * the table's rule. The file's path is stored on first use under a mutex, yet each call still
 * re-creates the config folder.
 */
#include "common/settings_store.h"

#include <cwctype>
#include <mutex>

#include "common/folders.h"
#include "platform/profile_strings.h"
#include "platform/special_folders.h"

namespace {

// Returns a copy without leading or trailing characters that iswspace accepts; text of spaces only
// gives an empty string.
std::wstring TrimWhiteSpace(std::wstring_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) ++first;
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) --last;
    return std::wstring(text.substr(first, last - first));
}

}  // namespace

std::wstring_view DefaultSetting(std::wstring_view key) {
    for (const auto& setting : kSettingDefaults) {
        if (setting.key == key) return setting.value;
    }
    return {};
}

std::wstring_view SectionOfSetting(std::wstring_view key) {
    for (const auto& setting : kSettingDefaults) {
        if (setting.key == key) return setting.section;
    }
    return kSettingsSection;
}

bool IsAllowedSetting(std::wstring_view key, std::wstring_view value) {
    for (const auto& setting : kSettingDefaults) {
        if (setting.key != key) continue;
        // A key with choices accepts only an exact, case-sensitive match, so "JPG" is refused for
        // image-format.
        if (!setting.choices.empty()) {
            for (const auto choice : setting.choices) {
                if (choice == value) return true;
            }
            return false;
        }
        // Minimum 1 and maximum 0 mark free text, as for the service keys.
        if (setting.minimum > setting.maximum) return true;
        // Nine digits at most keep the number below 10^9; a sign, a space or empty text is
        // refused. For image-quality, "090" passes as 90 and "101" fails.
        if (value.empty() || value.size() > 9) return false;
        long number = 0;
        for (const wchar_t c : value) {
            if (c < L'0' || c > L'9') return false;
            number = number * 10 + (c - L'0');
        }
        return number >= setting.minimum && number <= setting.maximum;
    }
    return false;
}

std::wstring GetConfigureIniPath() {
    // Never destroyed: threads still running at exit may ask for it.
    struct KeptPath {
        std::mutex lock;
        std::wstring path;
    };
    static auto* kept = new KeptPath;
    // The folder is made on every call, outside the lock; only the first caller's path is stored.
    const std::wstring folder = GetPerUserFolder(kConfigFolder);
    std::lock_guard<std::mutex> guard(kept->lock);
    if (kept->path.empty()) kept->path = folder + L"/" + kSettingsFileName;
    return kept->path;
}

bool ReadConfigValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                     wchar_t (&buffer)[kSettingBufferSize]) {
    const std::wstring path = GetConfigureIniPath();
    // True only when the copied value is non-empty, so an empty stored value with an empty default
    // gives false.
    return GetPrivateProfileStringW(section, key, defaultValue, buffer, kSettingBufferSize,
                                    path.c_str()) > 0;
}

bool WriteConfigValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    const std::wstring path = GetConfigureIniPath();
    return WritePrivateProfileStringW(section, key, value, path.c_str()) != FALSE;
}

std::wstring ReadSetting(std::wstring_view key) {
    // Zero-filled, so the buffer holds an empty string even if nothing is copied; the read's
    // result is not needed.
    wchar_t buffer[kSettingBufferSize] = {};
    const std::wstring name(key);
    const std::wstring fallback(DefaultSetting(key));
    const std::wstring section(SectionOfSetting(key));
    ReadConfigValue(section.c_str(), name.c_str(), fallback.c_str(), buffer);
    return buffer;
}

bool WriteSetting(std::wstring_view key, const std::wstring& value) {
    const std::wstring name(key);
    const std::wstring section(SectionOfSetting(key));
    return WriteConfigValue(section.c_str(), name.c_str(), value.c_str());
}

std::wstring GetOutputFolder() {
    const std::wstring chosen = TrimWhiteSpace(ReadSetting(kOutputDirKey));
    // The trimmed text is used as the path, so " /data/out " becomes "/data/out" and is created
    // level by level.
    if (!chosen.empty()) return CreateFolderPath(chosen);

    // Without a home folder there is no pictures folder either; the path then has no base and
    // the failure shows when the first file is written there.
    std::wstring pictures;
    if (!GetSpecialFolderPath(CSIDL_MYPICTURES, pictures)) pictures.clear();
    return CreateFolderPath(pictures + L"/Heic");
}

std::wstring ReadAllowedSetting(std::wstring_view key) {
    std::wstring value = ReadSetting(key);
    // A missing key reads as its default and passes; a stored quality of "abc" fails and becomes
    // "90".
    if (!IsAllowedSetting(key, value)) value = DefaultSetting(key);
    return value;
}

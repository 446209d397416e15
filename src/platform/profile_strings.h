// Reading and writing values of an INI file ("profile strings").
//
// File format: "[section]" lines open sections; "key=value" lines inside a section hold values;
// lines starting with ";" are comments. Section and key names match without regard to ASCII case;
// white space around names and values is ignored; a value enclosed in a matching pair of double or
// single quotes is read without them. When a section or a key appears more than once, the first
// one counts. The file is UTF-8.
//
// Threads: any thread. Every call on any file is serialised within the process; a write replaces
// the whole file atomically, so a reader never sees half of one.
#pragma once

#include "platform/win_types.h"

// Copies the value of `keyName` in section `appName` of `fileName` into `returnedString`, or
// `defaultValue` (without its trailing blanks; empty when null) when the file, the section or the
// key is missing or the file cannot be read. At most size - 1 characters are copied and the text is
// always terminated. Returns the number of characters copied, terminator excluded. Listing
// sections or keys (a null section or key name) is not supported: returns 0 with an empty text.
DWORD GetPrivateProfileStringW(const wchar_t* appName, const wchar_t* keyName,
                               const wchar_t* defaultValue, wchar_t* returnedString, DWORD size,
                               const wchar_t* fileName);

// Sets `keyName` in section `appName` of `fileName` to `value`, creating the file, the section or
// the key as needed; an existing key's line is replaced where it stands and every other line is
// kept as it was. FALSE when the file cannot be read or replaced, and for names or values that the
// format cannot hold (line breaks, a key containing "=", a section name containing "]"). Deleting
// keys or sections (null arguments) is not supported and gives FALSE.
BOOL WritePrivateProfileStringW(const wchar_t* appName, const wchar_t* keyName,
                                const wchar_t* value, const wchar_t* fileName);

// The stored credentials: "local.dat" in the per-user data folder, holding the last account that
// logged in successfully, so that the next start logs it in again.
//
// The file is Base64 of AES-128-CBC of a JSON text {"account", "password"} with PKCS#7 padding,
// under a key and chaining value built into the program: any copy of the program reads any
// file, and the cipher only hides the password from a casual look. The file is written whole or
// not at all, with mode 0600, in a folder of mode 0700.
//
// Threads: any thread; the login dialog and logout (UI thread) write and remove it, the
// automatic login reads it once.
#pragma once

#include <string>

class CredentialStore {
  public:
    // Replaces "local.dat" with these credentials (text in the system code page). False, with
    // "open file error" on standard output and any earlier file intact, when it cannot be written.
    static bool Save(const std::string& account, const std::string& password);
    // Whether "local.dat" could be read; `text` is then its deciphered JSON text, empty when the
    // file does not decipher (bad Base64, length, padding, or larger than any real file).
    static bool Load(std::string& text);
    // Deletes "local.dat"; a missing file is no error.
    static void Remove();
    // The full path of "local.dat"; makes the data folder when it is missing.
    static std::string Path();

    // The enciphering and deciphering steps on their own.
    static std::string Encode(const std::string& account, const std::string& password);
    static std::string Decode(const std::string& fileText);
};

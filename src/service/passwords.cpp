#include "service/passwords.h"

#include <sodium.h>

Passwords::Passwords(const PasswordLimits& limits) : limits_(limits) {
    unsigned char random[24];
    randombytes_buf(random, sizeof random);
    decoyHash_ = Hash(std::string(reinterpret_cast<const char*>(random), sizeof random));
}

std::string Passwords::Hash(const std::string& password) const {
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), limits_.argon2Passes,
                              limits_.argon2MemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return "";
    }
    return hash;
}

bool Passwords::Verify(const std::string& hash, const std::string& password) const {
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void Passwords::VerifyNothing(const std::string& password) const {
    (void)Verify(decoyHash_, password);
}

bool Passwords::NeedsRehash(const std::string& hash) const {
    return crypto_pwhash_str_needs_rehash(hash.c_str(), limits_.argon2Passes,
                                          limits_.argon2MemoryBytes) != 0;
}

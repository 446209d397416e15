#include "service/passwords.h"

#include <sodium.h>

#include <algorithm>
#include <thread>

// Holds one turn for a scope.
class Passwords::Turn {
  public:
    explicit Turn(Turns& turns) : turns_(turns) { turns_.Take(); }
    ~Turn() { turns_.Give(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

  private:
    Turns& turns_;
};

void Passwords::Turns::Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    changed_.wait(lock, [&] { return ticket < finished_ + slots_; });
}

void Passwords::Turns::Give() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
    }
    changed_.notify_all();
}

Passwords::Passwords(const PasswordLimits& limits)
    : limits_(limits),
      turns_(limits.maxConcurrent > 0 ? static_cast<std::uint64_t>(limits.maxConcurrent)
                                      : std::max(1u, std::thread::hardware_concurrency())) {
    unsigned char random[24];
    randombytes_buf(random, sizeof random);
    decoyHash_ = Hash(std::string(reinterpret_cast<const char*>(random), sizeof random));
}

std::string Passwords::Hash(const std::string& password) const {
    char hash[crypto_pwhash_STRBYTES];
    const Turn turn(turns_);
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), limits_.argon2Passes,
                              limits_.argon2MemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return "";
    }
    return hash;
}

bool Passwords::Verify(const std::string& hash, const std::string& password) const {
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    const Turn turn(turns_);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void Passwords::VerifyNothing(const std::string& password) const {
    (void)Verify(decoyHash_, password);
}

bool Passwords::NeedsRehash(const std::string& hash) const {
    return crypto_pwhash_str_needs_rehash(hash.c_str(), limits_.argon2Passes,
                                          limits_.argon2MemoryBytes) != 0;
}

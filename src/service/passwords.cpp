/*
 * Hashes and checks passwords with libsodium's Argon2id string form, using the passes and memory
 * from the limits given at construction. Each Hash or Verify call holds one turn of a shared
 * counting semaphore for the whole libsodium call. The constructor hashes random bytes once, so
 * VerifyNothing has a real hash to spend its time on.
 */
#include "service/passwords.h"

#include <sodium.h>

#include <algorithm>
#include <thread>

namespace {

// Holds one turn of the semaphore for a scope.
class Turn {
  public:
    explicit Turn(std::counting_semaphore<>& turns) : turns_(turns) { turns_.acquire(); }
    ~Turn() { turns_.release(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

  private:
    std::counting_semaphore<>& turns_;
};

}  // namespace

Passwords::Passwords(const PasswordLimits& limits)
    : limits_(limits),
      turns_(std::make_unique<std::counting_semaphore<>>(
          std::max<std::ptrdiff_t>(1, std::thread::hardware_concurrency()))) {
    unsigned char random[24];
    randombytes_buf(random, sizeof random);
    // Hash takes a turn itself, so this relies on turns_ being built in the initialiser list
    // before the body runs.
    decoyHash_ = Hash(std::string(reinterpret_cast<const char*>(random), sizeof random));
}

std::string Passwords::Hash(const std::string& password) const {
    char hash[crypto_pwhash_STRBYTES];
    const Turn turn(*turns_);
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), limits_.argon2Passes,
                              limits_.argon2MemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return "";
    }
    return hash;
}

bool Passwords::Verify(const std::string& hash, const std::string& password) const {
    // An empty hash, or one too long to fit libsodium's terminated string buffer, fails here
    // before taking a turn or reaching libsodium.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    const Turn turn(*turns_);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void Passwords::VerifyNothing(const std::string& password) const {
    (void)Verify(decoyHash_, password);
}

bool Passwords::NeedsRehash(const std::string& hash) const {
    // A non-zero result covers both a hash made with other limits (1) and one libsodium cannot
    // read (-1), so either makes the caller renew it.
    return crypto_pwhash_str_needs_rehash(hash.c_str(), limits_.argon2Passes,
                                          limits_.argon2MemoryBytes) != 0;
}

// Password hashes: Argon2id through libsodium, in its self-describing text form, so a hash made
// with other limits still verifies and can be renewed at the next login.
//
// Threads: any thread. Every hash or verification takes the configured memory for its
// duration; at most one per core runs at a time, the others wait their turn, so a burst of
// logins neither thrashes the caches nor holds every worker thread of the server.
#pragma once

#include <memory>
#include <semaphore>
#include <string>

#include "service/service_config.h"

class Passwords {
  public:
    // Makes a hash of a random password, used to spend the same time on unknown accounts.
    explicit Passwords(const PasswordLimits& limits);

    // "" when the hash could not be made (out of memory).
    std::string Hash(const std::string& password) const;
    bool Verify(const std::string& hash, const std::string& password) const;
    // Verifies against the hash of no account: as slow as Verify, always false.
    void VerifyNothing(const std::string& password) const;
    // Whether a stored hash was made with other limits than the current ones.
    bool NeedsRehash(const std::string& hash) const;

  private:
    PasswordLimits limits_;
    std::unique_ptr<std::counting_semaphore<>> turns_;
    std::string decoyHash_;
};

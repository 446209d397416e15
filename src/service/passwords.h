// Password hashes: Argon2id through libsodium, in its self-describing text form, so a hash made
// with other limits still verifies and can be renewed at the next login.
//
// Threads: any thread. Every hash or verification takes the configured memory for its
// duration; at most one per core (or `max-concurrent`) runs at a time and the others wait
// their turn in the order they came, so a burst of logins neither thrashes the caches nor
// starves the other requests, and no login waits much longer than the queue ahead of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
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
    // First come, first served: a ticket may run once fewer than `slots` tickets before it
    // are still running.
    class Turns {
      public:
        explicit Turns(std::uint64_t slots) : slots_(slots) {}
        void Take();
        void Give();

      private:
        std::mutex mutex_;
        std::condition_variable changed_;
        std::uint64_t slots_;
        std::uint64_t nextTicket_ = 0;
        std::uint64_t finished_ = 0;
    };
    class Turn;

    PasswordLimits limits_;
    mutable Turns turns_;
    std::string decoyHash_;
};

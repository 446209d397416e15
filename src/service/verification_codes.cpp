/*
 * Issues and checks six-digit codes per phone and purpose, storing only a keyed BLAKE2b hash of
 * each code. The constructor takes the hash key from the database's meta values, or creates one
 * and saves it there, so stored hashes still match after a restart. Issue and Use each take one
 * session from storage_.Lock() and use it for their whole sequence of reads and writes.
 */
#include "service/verification_codes.h"

#include <sodium.h>

#include <algorithm>

namespace {

constexpr char kCodeKeyName[] = "code-hash-key";
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

// sodium_bin2hex writes a terminating NUL, hence the extra byte that pop_back drops; a 32-byte
// digest gives 64 characters.
std::string ToHex(const unsigned char* data, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

}  // namespace

VerificationCodes::VerificationCodes(Storage& storage, const CodeLimits& limits,
                                     const ServiceClock& clock)
    : storage_(storage), limits_(limits), clock_(clock) {
    auto session = storage_.Lock();
    if (auto stored = session.GetMeta(kCodeKeyName);
        stored && stored->size() == crypto_generichash_KEYBYTES) {
        key_ = *stored;
        return;
    }
    key_.resize(crypto_generichash_KEYBYTES);
    randombytes_buf(key_.data(), key_.size());
    session.PutMeta(kCodeKeyName, key_);
}

std::string VerificationCodes::HashOf(const std::string& phone, const std::string& purpose,
                                      const std::string& code) const {
    // The newlines keep the fields apart in the hashed message, so phone "12" with purpose "x"
    // hashes differently from phone "1" with purpose "2x".
    const std::string message = phone + '\n' + purpose + '\n' + code;
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(key_.data()), key_.size());
    return ToHex(digest, sizeof digest);
}

CodeIssue VerificationCodes::Issue(const std::string& phone, const std::string& purpose,
                                   const std::string& address, std::string* code,
                                   int* retryAfterSeconds) {
    const std::int64_t now = clock_.Now();
    auto session = storage_.Lock();
    // The cutoff is two days back, beyond the one-day window that is the longest the counts below
    // look at.
    session.Prune(now - 2 * kDay);
    // Limits are checked in this order: per address, spacing, then per phone per day. A refused
    // request returns before AddCodeRequest, so it does not count against later requests.
    if (session.CountCodeRequestsFromAddress(address, now - kHour) >= limits_.perAddressPerHour) {
        *retryAfterSeconds = static_cast<int>(kHour);
        return CodeIssue::kTooManyFromAddress;
    }
    const std::int64_t last = session.LastCodeRequest(phone);
    if (last > 0 && now - last < limits_.intervalSeconds) {
        *retryAfterSeconds = static_cast<int>(limits_.intervalSeconds - (now - last));
        return CodeIssue::kTooSoon;
    }
    if (session.CountCodeRequestsForPhone(phone, now - kDay) >= limits_.perPhonePerDay) {
        *retryAfterSeconds = static_cast<int>(kDay);
        return CodeIssue::kTooManyForPhone;
    }
    // Six digits, each position uniform: randombytes_uniform avoids the modulo bias.
    code->assign(6, '0');
    for (char& digit : *code) digit = static_cast<char>('0' + randombytes_uniform(10));
    session.PutCode(phone, purpose, HashOf(phone, purpose, *code), now);
    session.AddCodeRequest(phone, address, now);
    return CodeIssue::kIssued;
}

CodeCheck VerificationCodes::Use(const std::string& phone, const std::string& purpose,
                                 const std::string& code) {
    const std::int64_t now = clock_.Now();
    // The hash is computed before the storage lock is taken, which keeps the locked part short.
    const std::string hash = HashOf(phone, purpose, code);
    auto session = storage_.Lock();
    const auto stored = session.FindCode(phone, purpose);
    // Expiry uses >=: a code issued at 1000 with a 300 s lifetime is refused from 1300 on.
    if (!stored || stored->used || now - stored->issued >= limits_.lifetimeSeconds) {
        return CodeCheck::kNoValidCode;
    }
    // The try limit is checked before the comparison, so once it is reached even the right code is
    // refused.
    if (stored->wrongTries >= limits_.maxWrongTries) return CodeCheck::kTooManyWrongTries;
    // sodium_memcmp compares in constant time and needs equal lengths, hence the size test first.
    if (stored->hash.size() != hash.size() ||
        sodium_memcmp(stored->hash.data(), hash.data(), hash.size()) != 0) {
        session.AddWrongTry(phone, purpose);
        return CodeCheck::kWrong;
    }
    session.MarkCodeUsed(phone, purpose);
    return CodeCheck::kAccepted;
}

// The service's database: accounts, verification codes, code requests, feedback, login-failure
// counters and a few values of its own, in one SQLite file (WAL mode).
//
// Threads: any thread. Every operation runs inside a Session, which holds the database's lock,
// so a sequence of operations in one Session (read a code, count a wrong try) is atomic. Keep
// Sessions short: never hash a password inside one. A failing statement throws StorageError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Account {
    std::int64_t id = 0;
    std::string phone;
    std::string passwordHash;
    std::int64_t registerTime = 0;
    std::string lastLoginIp;
    std::int64_t lastLoginTime = 0;
};

struct StoredCode {
    std::string hash;  // keyed hash of the code, never the code
    std::int64_t issued = 0;
    int wrongTries = 0;
    bool used = false;
};

struct FailureCounter {
    int failures = 0;
    std::int64_t lastFailure = 0;
    std::int64_t blockedUntil = 0;
};

class Storage {
  public:
    // Opens (creating when missing) the database and brings its schema up to date.
    static std::unique_ptr<Storage> Open(const std::string& path, std::string* error);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    class Session;
    Session Lock();

  private:
    struct Statements;
    Storage() = default;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    friend class Session;
};

class Storage::Session {
  public:
    std::optional<Account> FindAccount(const std::string& phone);
    // False when the phone number is already registered.
    bool InsertAccount(const std::string& phone, const std::string& passwordHash, std::int64_t now);
    // False when no account has this phone number.
    bool SetPasswordHash(const std::string& phone, const std::string& passwordHash);
    void RecordLogin(std::int64_t id, const std::string& address, std::int64_t now);

    std::optional<StoredCode> FindCode(const std::string& phone, const std::string& purpose);
    // Replaces any earlier code of this phone and purpose.
    void PutCode(const std::string& phone, const std::string& purpose, const std::string& hash,
                 std::int64_t issued);
    void AddWrongTry(const std::string& phone, const std::string& purpose);
    void MarkCodeUsed(const std::string& phone, const std::string& purpose);

    void AddCodeRequest(const std::string& phone, const std::string& address, std::int64_t now);
    std::int64_t LastCodeRequest(const std::string& phone);  // 0 when there was none
    // Counts of what came after `since`.
    int CountCodeRequestsForPhone(const std::string& phone, std::int64_t since);
    int CountCodeRequestsFromAddress(const std::string& address, std::int64_t since);

    void AddFeedback(std::int64_t now, const std::string& address, const std::string& content,
                     const std::string& contact);
    int CountFeedbackFromAddress(const std::string& address, std::int64_t since);

    std::optional<FailureCounter> FindFailures(const std::string& key);
    void PutFailures(const std::string& key, const FailureCounter& counter);
    void ClearFailures(const std::string& key);

    std::optional<std::string> GetMeta(const std::string& key);
    void PutMeta(const std::string& key, const std::string& value);

    // Drops code requests and failure counters older than `before`, which no limit looks at.
    void Prune(std::int64_t before);

  private:
    friend class Storage;
    explicit Session(Storage& storage);
    std::unique_lock<std::mutex> lock_;
    Storage* storage_;
};

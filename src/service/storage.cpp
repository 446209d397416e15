/*
 * Keeps all of the service's tables behind one SQLite connection. Open creates or opens the file,
 * switches it to WAL, runs the numbered schema migrations and prepares every query once. After
 * that, each Session method binds its arguments to one of those prepared statements and steps it.
 * Statement makes that reuse possible: Bind resets it first, Step turns any SQLite error into
 * StorageError, and readers call Done once they have their row. A Session holds Storage's mutex,
 * which also makes sqlite3_changes refer to the statement that Session just ran.
 */
#include "service/storage.h"

#include <array>
#include <utility>

namespace {

// Schema versions, one step each; the database's user_version says how many have run.
constexpr std::array<const char*, 1> kMigrations = {
    R"sql(
    CREATE TABLE accounts (
        id INTEGER PRIMARY KEY,
        phone TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        register_time INTEGER NOT NULL,
        last_login_ip TEXT NOT NULL DEFAULT '',
        last_login_time INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE codes (
        phone TEXT NOT NULL,
        purpose TEXT NOT NULL,
        code_hash BLOB NOT NULL,
        issued INTEGER NOT NULL,
        wrong_tries INTEGER NOT NULL DEFAULT 0,
        used INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (phone, purpose)
    );
    CREATE TABLE code_requests (
        phone TEXT NOT NULL,
        address TEXT NOT NULL,
        time INTEGER NOT NULL
    );
    CREATE INDEX code_requests_by_phone ON code_requests (phone, time);
    CREATE INDEX code_requests_by_address ON code_requests (address, time);
    CREATE TABLE feedback (
        id INTEGER PRIMARY KEY,
        time INTEGER NOT NULL,
        address TEXT NOT NULL,
        content TEXT NOT NULL,
        contact TEXT NOT NULL
    );
    CREATE INDEX feedback_by_address ON feedback (address, time);
    CREATE TABLE login_failures (
        key TEXT PRIMARY KEY,
        failures INTEGER NOT NULL,
        last_failure INTEGER NOT NULL,
        blocked_until INTEGER NOT NULL
    );
    CREATE TABLE meta (
        key TEXT PRIMARY KEY,
        value BLOB NOT NULL
    );
    )sql",
};

// One prepared statement, reset after every use.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times. A syntax
        // error or an unknown table makes construction throw, and Open reports that as a failure
        // to open.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
            SQLITE_OK) {
            throw StorageError(std::string("cannot prepare statement: ") + sqlite3_errmsg(db));
        }
    }
    // Finalizing must come before sqlite3_close, which is why Storage's destructor drops the
    // statements first.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the arguments in order, starting at parameter 1.
    template <typename... Args>
    Statement& Bind(const Args&... args) {
        // Resetting and clearing first makes a statement usable again even if a reader returned
        // early without Done (no row found) or a step threw, and no argument carries over from the
        // previous call.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        // The comma fold runs left to right, so Bind(a, b, c) binds a to ?1, b to ?2 and c to ?3.
        int index = 1;
        (BindOne(index++, args), ...);
        return *this;
    }
    // True while a row is ready; false when done.
    bool Step() {
        const int result = sqlite3_step(stmt_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        // The message is copied before the reset, because later calls on the connection may change
        // or free the text sqlite3_errmsg returned.
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(stmt_);
        throw StorageError("database statement failed: " + message);
    }
    void Run() {
        // For statements that return no rows: the result of Step is ignored and only its exception
        // matters.
        Step();
        sqlite3_reset(stmt_);
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        // Reading through column_blob returns the stored bytes without conversion, so text and
        // BLOB columns both come back byte for byte; a NULL gives a null pointer and thus an empty
        // string.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        const int size = sqlite3_column_bytes(stmt_, column);
        return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
    }
    void Done() { sqlite3_reset(stmt_); }

  private:
    void BindOne(int index, const std::string& value) {
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void BindOne(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    // int values, such as a failure count, are widened and bound as 64-bit integers like the
    // timestamps.
    void BindOne(int index, int value) { sqlite3_bind_int64(stmt_, index, value); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// sqlite3_exec runs every statement in the text, which the migration script needs since it holds
// several CREATE statements.
void Execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw StorageError(text);
    }
}

void Migrate(sqlite3* db) {
    // A new database reports user_version 0, so every migration runs; a missing row also counts as
    // 0.
    Statement version(db, "PRAGMA user_version");
    version.Bind();
    int current = version.Step() ? static_cast<int>(version.Int(0)) : 0;
    version.Done();
    // A version above the number of known migrations means a schema this code does not know, and
    // it is refused rather than used.
    if (current > static_cast<int>(kMigrations.size())) {
        throw StorageError("the database was made by a newer version of the service");
    }
    while (current < static_cast<int>(kMigrations.size())) {
        // BEGIN IMMEDIATE takes the write lock at once. Because the migration and its new
        // user_version commit in the same transaction, a failure leaves both applied or neither.
        Execute(db, "BEGIN IMMEDIATE");
        try {
            Execute(db, kMigrations[static_cast<std::size_t>(current)]);
            ++current;
            Execute(db, ("PRAGMA user_version = " + std::to_string(current)).c_str());
            Execute(db, "COMMIT");
        } catch (...) {
            // The result of ROLLBACK is ignored, so the exception rethrown is the original one.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

}  // namespace

// One prepared Statement per query, all built at Open after migration; if any SQL fails to
// prepare, the constructor throws.
struct Storage::Statements {
    // On insertAccount, ON CONFLICT DO NOTHING leaves an existing phone untouched and changes no
    // row. On putCode, INSERT OR REPLACE on the (phone, purpose) key resets wrong_tries and used
    // to 0 for a reissued code.
    explicit Statements(sqlite3* db)
        : findAccount(db,
                      "SELECT id, phone, password_hash, register_time, last_login_ip, "
                      "last_login_time FROM accounts WHERE phone = ?"),
          insertAccount(db,
                        "INSERT INTO accounts (phone, password_hash, register_time) "
                        "VALUES (?, ?, ?) ON CONFLICT (phone) DO NOTHING"),
          setPasswordHash(db, "UPDATE accounts SET password_hash = ? WHERE phone = ?"),
          recordLogin(db,
                      "UPDATE accounts SET last_login_ip = ?, last_login_time = ? WHERE id = ?"),
          findCode(db,
                   "SELECT code_hash, issued, wrong_tries, used FROM codes "
                   "WHERE phone = ? AND purpose = ?"),
          putCode(db,
                  "INSERT OR REPLACE INTO codes (phone, purpose, code_hash, issued, wrong_tries, "
                  "used) VALUES (?, ?, ?, ?, 0, 0)"),
          addWrongTry(db,
                      "UPDATE codes SET wrong_tries = wrong_tries + 1 "
                      "WHERE phone = ? AND purpose = ?"),
          markCodeUsed(db, "UPDATE codes SET used = 1 WHERE phone = ? AND purpose = ?"),
          addCodeRequest(db, "INSERT INTO code_requests (phone, address, time) VALUES (?, ?, ?)"),
          lastCodeRequest(db, "SELECT max(time) FROM code_requests WHERE phone = ?"),
          countCodesForPhone(db, "SELECT count(*) FROM code_requests WHERE phone = ? AND time > ?"),
          countCodesFromAddress(
              db, "SELECT count(*) FROM code_requests WHERE address = ? AND time > ?"),
          addFeedback(db,
                      "INSERT INTO feedback (time, address, content, contact) "
                      "VALUES (?, ?, ?, ?)"),
          countFeedback(db, "SELECT count(*) FROM feedback WHERE address = ? AND time > ?"),
          findFailures(db,
                       "SELECT failures, last_failure, blocked_until FROM login_failures "
                       "WHERE key = ?"),
          putFailures(db,
                      "INSERT OR REPLACE INTO login_failures (key, failures, last_failure, "
                      "blocked_until) VALUES (?, ?, ?, ?)"),
          clearFailures(db, "DELETE FROM login_failures WHERE key = ?"),
          getMeta(db, "SELECT value FROM meta WHERE key = ?"),
          putMeta(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"),
          pruneCodeRequests(db, "DELETE FROM code_requests WHERE time < ?"),
          pruneFailures(
              db, "DELETE FROM login_failures WHERE last_failure < ? AND blocked_until < ?") {}
    Statement findAccount, insertAccount, setPasswordHash, recordLogin;
    Statement findCode, putCode, addWrongTry, markCodeUsed;
    Statement addCodeRequest, lastCodeRequest, countCodesForPhone, countCodesFromAddress;
    Statement addFeedback, countFeedback;
    Statement findFailures, putFailures, clearFailures;
    Statement getMeta, putMeta;
    Statement pruneCodeRequests, pruneFailures;
};

std::unique_ptr<Storage> Storage::Open(const std::string& path, std::string* error) {
    std::unique_ptr<Storage> storage(new Storage());
    // FULLMUTEX serializes calls inside SQLite as well; the Session mutex is what keeps a sequence
    // of several statements together.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // A null handle after a failure means SQLite could not allocate one; a non-null handle is
    // closed by the Storage destructor when the unique_ptr is dropped.
    if (sqlite3_open_v2(path.c_str(), &storage->db_, flags, nullptr) != SQLITE_OK) {
        *error = "cannot open database " + path + ": " +
                 (storage->db_ ? sqlite3_errmsg(storage->db_) : "out of memory");
        return nullptr;
    }
    try {
        // A statement waits up to 5000 ms for another connection's lock before failing with
        // SQLITE_BUSY.
        sqlite3_busy_timeout(storage->db_, 5000);
        // In WAL mode, readers in other connections can work while this one writes. synchronous
        // NORMAL keeps the file consistent after a crash, but the last commits may be lost on
        // power failure.
        Execute(storage->db_, "PRAGMA journal_mode = WAL");
        Execute(storage->db_, "PRAGMA synchronous = NORMAL");
        Execute(storage->db_, "PRAGMA foreign_keys = ON");
        Migrate(storage->db_);
        // The statements are prepared only after Migrate, because preparing needs the tables to
        // exist.
        storage->statements_ = std::make_unique<Statements>(storage->db_);
    } catch (const StorageError& e) {
        *error = "database " + path + ": " + e.what();
        return nullptr;
    }
    return storage;
}

Storage::~Storage() {
    // statements_ goes first because sqlite3_close refuses to close while prepared statements
    // remain.
    statements_.reset();
    if (db_) sqlite3_close(db_);
}

// The Session is built in place and returned by guaranteed elision, so the lock is taken once and
// released when the caller's Session goes out of scope.
Storage::Session Storage::Lock() {
    return Session(*this);
}

Storage::Session::Session(Storage& storage) : lock_(storage.mutex_), storage_(&storage) {}

std::optional<Account> Storage::Session::FindAccount(const std::string& phone) {
    Statement& s = storage_->statements_->findAccount;
    s.Bind(phone);
    // With no row, this returns without Done; the next Bind resets the statement.
    if (!s.Step()) return std::nullopt;
    // Column order follows the SELECT (id, phone, password_hash, register_time, last_login_ip,
    // last_login_time), which is Account's field order.
    Account account{s.Int(0), s.Text(1), s.Text(2), s.Int(3), s.Text(4), s.Int(5)};
    s.Done();
    return account;
}

bool Storage::Session::InsertAccount(const std::string& phone, const std::string& passwordHash,
                                     std::int64_t now) {
    storage_->statements_->insertAccount.Bind(phone, passwordHash, now).Run();
    // sqlite3_changes counts the rows changed by the connection's latest INSERT, UPDATE or DELETE.
    // For a phone that is already registered it is 0, so the result is false.
    return sqlite3_changes(storage_->db_) == 1;
}

bool Storage::Session::SetPasswordHash(const std::string& phone, const std::string& passwordHash) {
    // The SQL takes the new hash first and the phone second, in its WHERE clause, so the arguments
    // are swapped against this method's parameters.
    storage_->statements_->setPasswordHash.Bind(passwordHash, phone).Run();
    return sqlite3_changes(storage_->db_) == 1;
}

void Storage::Session::RecordLogin(std::int64_t id, const std::string& address, std::int64_t now) {
    // The arguments follow the SQL: the address, then the time, then the id in the WHERE clause.
    storage_->statements_->recordLogin.Bind(address, now, id).Run();
}

std::optional<StoredCode> Storage::Session::FindCode(const std::string& phone,
                                                     const std::string& purpose) {
    Statement& s = storage_->statements_->findCode;
    s.Bind(phone, purpose);
    if (!s.Step()) return std::nullopt;
    // used is stored as 0 or 1; any nonzero value reads as used.
    StoredCode code{s.Text(0), s.Int(1), static_cast<int>(s.Int(2)), s.Int(3) != 0};
    s.Done();
    return code;
}

void Storage::Session::PutCode(const std::string& phone, const std::string& purpose,
                               const std::string& hash, std::int64_t issued) {
    storage_->statements_->putCode.Bind(phone, purpose, hash, issued).Run();
}

void Storage::Session::AddWrongTry(const std::string& phone, const std::string& purpose) {
    // An UPDATE with no matching (phone, purpose) row changes nothing and raises no error; the
    // same holds for MarkCodeUsed.
    storage_->statements_->addWrongTry.Bind(phone, purpose).Run();
}

void Storage::Session::MarkCodeUsed(const std::string& phone, const std::string& purpose) {
    storage_->statements_->markCodeUsed.Bind(phone, purpose).Run();
}

void Storage::Session::AddCodeRequest(const std::string& phone, const std::string& address,
                                      std::int64_t now) {
    storage_->statements_->addCodeRequest.Bind(phone, address, now).Run();
}

namespace {
// Takes column 0 of the first row and resets. No row gives 0, and so does a NULL read through
// sqlite3_column_int64, which is how max(time) over no requests becomes 0.
std::int64_t SingleNumber(Statement& s) {
    const std::int64_t value = s.Step() ? s.Int(0) : 0;
    s.Done();
    return value;
}
}  // namespace

std::int64_t Storage::Session::LastCodeRequest(const std::string& phone) {
    return SingleNumber(storage_->statements_->lastCodeRequest.Bind(phone));
}

// count(*) always yields one row, and the bound is exclusive: with since 6400, a request at time
// 6400 is not counted and one at 6401 is.
int Storage::Session::CountCodeRequestsForPhone(const std::string& phone, std::int64_t since) {
    return static_cast<int>(
        SingleNumber(storage_->statements_->countCodesForPhone.Bind(phone, since)));
}

int Storage::Session::CountCodeRequestsFromAddress(const std::string& address, std::int64_t since) {
    return static_cast<int>(
        SingleNumber(storage_->statements_->countCodesFromAddress.Bind(address, since)));
}

void Storage::Session::AddFeedback(std::int64_t now, const std::string& address,
                                   const std::string& content, const std::string& contact) {
    storage_->statements_->addFeedback.Bind(now, address, content, contact).Run();
}

int Storage::Session::CountFeedbackFromAddress(const std::string& address, std::int64_t since) {
    return static_cast<int>(
        SingleNumber(storage_->statements_->countFeedback.Bind(address, since)));
}

std::optional<FailureCounter> Storage::Session::FindFailures(const std::string& key) {
    Statement& s = storage_->statements_->findFailures;
    s.Bind(key);
    if (!s.Step()) return std::nullopt;
    // Columns map to failures, lastFailure and blockedUntil, in that order.
    FailureCounter counter{static_cast<int>(s.Int(0)), s.Int(1), s.Int(2)};
    s.Done();
    return counter;
}

void Storage::Session::PutFailures(const std::string& key, const FailureCounter& counter) {
    // INSERT OR REPLACE writes the whole counter and creates the key's row when it is new.
    storage_->statements_->putFailures
        .Bind(key, counter.failures, counter.lastFailure, counter.blockedUntil)
        .Run();
}

void Storage::Session::ClearFailures(const std::string& key) {
    storage_->statements_->clearFailures.Bind(key).Run();
}

std::optional<std::string> Storage::Session::GetMeta(const std::string& key) {
    Statement& s = storage_->statements_->getMeta;
    s.Bind(key);
    if (!s.Step()) return std::nullopt;
    // The value comes back through Text, byte for byte and at its stored length.
    std::string value = s.Text(0);
    s.Done();
    return value;
}

void Storage::Session::PutMeta(const std::string& key, const std::string& value) {
    storage_->statements_->putMeta.Bind(key, value).Run();
}

void Storage::Session::Prune(std::int64_t before) {
    // Code requests go by age alone. A failure counter goes only when both its last failure and
    // its block end lie before `before`: with before 1000, a counter with last failure 900 and
    // block until 1200 is kept.
    storage_->statements_->pruneCodeRequests.Bind(before).Run();
    storage_->statements_->pruneFailures.Bind(before, before).Run();
}

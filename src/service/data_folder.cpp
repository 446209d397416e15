/*
 * Builds a new service data folder. It makes the folder and its parents, stops if a configuration
 * already exists, then adds the certificates, the downloads folder, an empty SMS outbox and the
 * database, and writes the default configuration last. Every step reports failure through `error`
 * and stops the build at once, leaving whatever the earlier steps made.
 */
#include "service/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/file_util.h"
#include "service/service_config.h"
#include "service/storage.h"
#include "service/tls_setup.h"

namespace {

// The default service.ini written into a new folder. Every key is listed with its default and an
// explanation, so the file documents itself, and relative paths in it are resolved against the
// data folder.
constexpr char kServiceIniText[] =
    R"ini(# palomarix-service configuration. Lines starting with # are comments; a key left out
# takes the value shown. Relative paths are relative to this folder.

[server]
# ADDRESS:PORT to listen on (HTTPS only).
listen = 127.0.0.1:18443
# The server's certificate chain and private key (PEM). `init` made a local certificate
# authority (ca.pem) and a certificate for localhost and 127.0.0.1; a real deployment names
# its own files here.
certificate = server.pem
private-key = server-key.pem
# Worker threads, and the largest request body accepted.
threads = 8
max-body-bytes = 65536
# Base of the download links the upgrade check hands out, like https://updates.example.org.
# Empty: the address the client used.
public-url =
# Folder of the help pages (index.html, audio.html). Empty: the pages that came with the service.
help-dir =
# 1 writes one line per request (address, method, path, status) to standard error.
log-requests = 1
# Tests only: a file holding seconds to add to the clock. Empty: the system clock.
clock-offset-file =

[passwords]
# Argon2id limits for new password hashes; older hashes are renewed at the next login.
argon2-passes = 2
argon2-memory-kib = 19456

[codes]
lifetime-seconds = 600
max-wrong-tries = 5
interval-seconds = 60
per-phone-per-day = 5
per-address-per-hour = 20

[login-limits]
# After this many failed logins the next ones wait, the wait doubling with every further
# failure from first-delay-seconds up to max-delay-seconds. Failures are forgotten after
# forget-after-seconds without one; a successful login clears its phone number's counters.
free-failures-per-phone-and-address = 5
free-failures-per-phone = 20
free-failures-per-address = 30
first-delay-seconds = 2
max-delay-seconds = 900
forget-after-seconds = 3600

[feedback]
per-address-per-hour = 10

[sms]
# Empty: verification codes are appended to sms-outbox.jsonl. Otherwise a shell command run
# for every code with one JSON line on its standard input
# ({"phone":...,"purpose":"register"|"forgot","code":...,"time":...}); it must exit with 0.
command =

[upgrade]
# What /v1/upgrade_check announces. To publish a version, copy the installer into downloads/
# and set its name, size in bytes and SHA-256 (sha256sum) here; the running service picks the
# change up.
version = 1.1.0
file =
force = 0
size = 0
sha256 =
)ini";

// An existing entry counts as success, so a rerun or an already present parent folder passes. On
// failure `error` names the path and the errno text.
bool MakeFolder(const std::string& path, mode_t mode, std::string* error) {
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return true;
    *error = "cannot make " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

// Refusing on an existing service.ini, and writing that file only at the very end, lets a folder
// whose build failed partway be initialised again.
bool InitDataFolder(const std::string& dataDir, std::string* error) {
    // Each missing parent is made as well.
    for (std::size_t slash = dataDir.find('/', 1); slash != std::string::npos;
         slash = dataDir.find('/', slash + 1)) {
        // The search starts at index 1 so the leading slash of an absolute path makes no empty
        // prefix. For example, "/srv/a/b" makes "/srv" and "/srv/a" here with mode 0755, and then
        // "/srv/a/b" itself below with 0700.
        if (!MakeFolder(dataDir.substr(0, slash), 0755, error)) return false;
    }
    if (!MakeFolder(dataDir, 0700, error)) return false;
    const std::string iniPath = dataDir + "/" + kServiceIniName;
    // The check comes before any certificate or database is made, so an existing folder is left
    // untouched.
    if (access(iniPath.c_str(), F_OK) == 0) {
        *error = dataDir + " is already a data folder (it has a " + kServiceIniName + ")";
        return false;
    }
    if (!CreateLocalCertificates(dataDir, error)) return false;
    if (!MakeFolder(dataDir + "/" + kDownloadsFolderName, 0755, error)) return false;
    const std::string outbox = dataDir + "/" + kOutboxName;
    // No O_TRUNC is used, so an outbox that already exists keeps its lines. The file is only
    // created here and closed at once.
    const int fd = open(outbox.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot make " + outbox + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    if (!Storage::Open(dataDir + "/" + kDatabaseName, error)) return false;
    // The configuration comes last: a folder with one is complete.
    return WriteFileAtomically(iniPath, kServiceIniText, 0600, error);
}

/*
 * Hands each verification code on in one of two ways. Send formats it with Line as one JSON line,
 * then appends that line to the outbox file or, when a command is configured, gives it to
 * RunCommand. RunCommand runs the command through /bin/sh in the working folder and pipes the line
 * to its standard input. One ten-second budget covers both writing the line and waiting for the
 * child; the child is killed when the budget runs out, and only a normal exit with status 0 counts
 * as sent. Error texts never contain the line, so the code stays out of them.
 */
#include "service/sms_outbox.h"

#include <fcntl.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "service/file_util.h"

// The child gets the service's own environment, passed straight to posix_spawn.
extern char** environ;

namespace {

// One deadline covers both phases, writing the line and waiting for the exit, so the two together
// are bounded by it rather than ten seconds each.
constexpr auto kCommandTimeLimit = std::chrono::seconds(10);

}  // namespace

SmsOutbox::SmsOutbox(std::string outboxFile, std::string command, std::string workingDir)
    : outboxFile_(std::move(outboxFile)),
      command_(std::move(command)),
      workingDir_(std::move(workingDir)) {}

std::string SmsOutbox::Line(const std::string& phone, const std::string& purpose,
                            const std::string& code, std::int64_t time) {
    Json::Value line(Json::objectValue);
    line["phone"] = phone;
    line["purpose"] = purpose;
    line["code"] = code;
    line["time"] = static_cast<Json::Int64>(time);
    // Empty indentation makes the writer put the whole object on a single line, so each code is
    // exactly one newline-terminated line of the outbox.
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, line) + "\n";
}

bool SmsOutbox::Send(const std::string& phone, const std::string& purpose, const std::string& code,
                     std::int64_t time, std::string* error) {
    const std::string line = Line(phone, purpose, code, time);
    // An empty command selects the outbox file; 0600 is the mode it is given, read and write for
    // the owner only.
    if (command_.empty()) return AppendLineToFile(outboxFile_, line, 0600, error);
    return RunCommand(line, error);
}

bool SmsOutbox::RunCommand(const std::string& line, std::string* error) {
    int input[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the read end that the dup2 action
    // installs as its standard input; a child holding the write end would never see end of input.
    if (pipe2(input, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    // The command's current directory becomes the configured working folder; addchdir_np is a
    // glibc extension.
    posix_spawn_file_actions_addchdir_np(&actions, workingDir_.c_str());
    // The service blocks its stop signals in every thread; the command gets the usual ones.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An empty mask undoes the blocking the child would inherit from the calling thread. SIGPIPE
    // goes back to its default action, so a command writing to a closed pipe ends the usual way.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // sh -c treats the configured text as a full command line, so it may contain arguments, pipes
    // and redirections.
    const char* argv[] = {"/bin/sh", "-c", command_.c_str(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/bin/sh", &actions, &attributes,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent never reads; once this end is closed, the child holds the only reader.
    close(input[0]);
    if (spawned != 0) {
        close(input[1]);
        *error = std::string("cannot start the SMS command: ") + std::strerror(spawned);
        return false;
    }
    // A command that does not read its input must not hold the service up: write what fits.
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + kCommandTimeLimit;
    // poll waits at most 100 ms, so a full pipe or a command that never reads only loops until the
    // deadline passes.
    while (written < line.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{input[1], POLLOUT, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = write(input[1], line.data() + written, line.size() - written);
        // EINTR and EAGAIN retry; any other write error stops writing, but the child's exit status
        // is still collected below.
        if (n < 0 && errno != EINTR && errno != EAGAIN) break;
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    // Closing the write end gives the command end of input, even when only part of the line got
    // through.
    close(input[1]);
    int status = 0;
    for (;;) {
        // WNOHANG plus a 10 ms sleep lets the wait check the same deadline as the writing.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            *error = "lost the SMS command";
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // SIGKILL cannot be caught or ignored; the blocking waitpid then reaps the child so no
            // zombie remains.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            *error = "the SMS command took longer than 10 seconds";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A signal or a nonzero exit both fail, and the raw wait status goes into the message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "the SMS command failed (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

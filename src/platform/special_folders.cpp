/*
 * Finds the home, per-user data and pictures folders as byte paths and returns them as wide
 * strings. Environment variables come first, and the password database backs up HOME. The pictures
 * folder is asked of the xdg-user-dir program through a pipe. Each path must be absolute, and
 * nothing is created on disk.
 */
#include "platform/special_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/utf8_codec.h"

extern char** environ;

namespace {

bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

bool AbsoluteEnvironmentPath(const char* name, std::string& path) {
    const char* value = std::getenv(name);
    if (!value || !IsAbsolute(value)) return false;
    path = value;
    return true;
}

bool HomeFolderBytes(std::string& home) {
    if (AbsoluteEnvironmentPath("HOME", home)) return true;
    // sysconf answers -1 when there is no fixed limit, and 16384 bytes are used then; a buffer
    // that is still too small makes getpwuid_r fail.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A null pw_dir is tested as the empty string, which is not absolute.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !IsAbsolute(found->pw_dir ? found->pw_dir : "")) {
        return false;
    }
    home = found->pw_dir;
    return true;
}

// Runs `xdg-user-dir NAME` and returns its first output line; false when it cannot run or fails.
bool AskXdgUserDir(const char* name, std::string& answer) {
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 action gives it a standard output
    // without that flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    char program[] = "xdg-user-dir";
    std::string argument = name;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);

    // The parent's write end is already closed, so read sees end-of-file once the child exits;
    // left open, this loop would never end.
    std::string output;
    if (spawned == 0) {
        char chunk[512];
        for (;;) {
            const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
            // A read interrupted by a signal is retried; end-of-file or any other error ends the
            // loop.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            output.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(pipeEnds[0]);
    if (spawned != 0) return false;

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A child that was killed or exits nonzero counts as failure, whatever it printed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // When there is no newline, find gives npos and the whole output is kept; "/home/u/Photos\n"
    // gives "/home/u/Photos".
    answer = output.substr(0, output.find('\n'));
    return true;
}

bool PicturesFolderBytes(std::string& pictures) {
    std::string home;
    if (!HomeFolderBytes(home)) return false;
    // xdg-user-dir answers with the home folder itself when no pictures folder is configured;
    // converted photos should not land loose in the home folder then.
    std::string answer;
    // With home "/home/u", an answer of "/home/u/" falls back to "/home/u/Pictures", and so do a
    // relative answer and a failed run.
    if (AskXdgUserDir("PICTURES", answer) && IsAbsolute(answer) && answer != home &&
        answer != home + "/") {
        pictures = answer;
    } else {
        pictures = home + "/Pictures";
    }
    return true;
}

bool LocalAppDataBytes(std::string& folder) {
    // A relative XDG_DATA_HOME is ignored, as if it were unset.
    if (AbsoluteEnvironmentPath("XDG_DATA_HOME", folder)) return true;
    std::string home;
    if (!HomeFolderBytes(home)) return false;
    folder = home + "/.local/share";
    return true;
}

}  // namespace

bool GetSpecialFolderPath(int csidl, std::wstring& path) {
    std::string bytes;
    bool found = false;
    if (csidl == CSIDL_LOCAL_APPDATA) {
        found = LocalAppDataBytes(bytes);
    } else if (csidl == CSIDL_MYPICTURES) {
        found = PicturesFolderBytes(bytes);
    }
    // Bytes that are not valid UTF-8 arrive as U+DC80..U+DCFF and survive file-name encoding. On
    // failure, including an unknown csidl, path is left untouched.
    if (found) path = DecodeUtf8(bytes);
    return found;
}

bool GetHomeFolder(std::wstring& path) {
    std::string bytes;
    if (!HomeFolderBytes(bytes)) return false;
    path = DecodeUtf8(bytes);
    return true;
}

#include "upgrade/installer_launch.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/atomic_file.h"

namespace {

// The part of the launch that runs in the new processes: only calls that are safe between fork
// and exec in a program with threads.
[[noreturn]] void RunDetached(char* const argv[], int input, int errorPipe) {
    setsid();
    const pid_t installer = fork();
    if (installer == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &standard, nullptr);
        dup2(input, STDIN_FILENO);
        execv(argv[0], argv);
    }
    // Only reached when the installer could not be started: tell the waiting program why.
    if (installer > 0) _exit(0);
    const int error = errno;
    [[maybe_unused]] ssize_t written = write(errorPipe, &error, sizeof error);
    _exit(127);
}

}  // namespace

bool LaunchInstaller(const std::string& installer, const std::string& prefix) {
    if (chmod(installer.c_str(), S_IRWXU) != 0) return false;
    std::error_code error;
    std::filesystem::create_directories(prefix, error);
    if (!std::filesystem::is_directory(prefix, error)) return false;

    std::string program = installer;
    std::string prefixOption = "--prefix=" + prefix;
    std::string licenceOption = "--skip-license";
    std::string subfolderOption = "--exclude-subdir";
    char* const argv[] = {program.data(), prefixOption.data(), licenceOption.data(),
                          subfolderOption.data(), nullptr};

    // The pipe stays open until the installer's program replaces it (close-on-exec): an end of
    // file means it started, an errno value that it did not.
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return false;
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        close(errorPipe[0]);
        close(errorPipe[1]);
        return false;
    }
    // A middle process that ends at once leaves the installer to init: nothing to reap later,
    // and nothing ties it to this program's session.
    const pid_t middle = fork();
    if (middle == 0) RunDetached(argv, input, errorPipe[1]);
    close(errorPipe[1]);
    close(input);
    if (middle < 0) {
        close(errorPipe[0]);
        return false;
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int launchError = 0;
    ssize_t got;
    while ((got = read(errorPipe[0], &launchError, sizeof launchError)) < 0 && errno == EINTR) {
    }
    close(errorPipe[0]);
    return got == 0;
}

std::string InstallPrefixForUpgrade() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path folder = program.parent_path();
        const std::filesystem::path prefix = folder.parent_path().parent_path();
        if (program.filename() == "palomarix" && folder.filename() == "palomarix" &&
            folder.parent_path().filename() == "lib" && access(prefix.c_str(), W_OK) == 0 &&
            access(folder.c_str(), W_OK) == 0) {
            return prefix.string();
        }
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir ? user->pw_dir : "/tmp";
    }
    return std::string(home) + "/.local";
}

void EndProgramForUpgrade() {
    RemoveUnfinishedTemporaryFiles();
    std::fflush(nullptr);
    std::quick_exit(0);
}

/*
 * Tests a folder by creating a file there with O_EXCL or mkstemp, which never open an existing
 * file, and then closing and removing it.
 */
#include "workspace/folder_write_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool CanCreateFilesIn(const std::string& folder) {
    std::string path = folder + "/PalomarixTmp";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        path = folder + "/PalomarixTmp-XXXXXX";
        fd = mkstemp(path.data());
    }
    if (fd < 0) return false;
    close(fd);
    unlink(path.c_str());
    return true;
}

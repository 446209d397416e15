// palomarix-service: the account, feedback and upgrade service of Palomarix, over HTTPS.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "service/data_folder.h"
#include "service/server.h"

namespace {

constexpr char kUsage[] =
    "usage: palomarix-service init DIR   make a data folder (configuration, certificates,\n"
    "                                    database, downloads, SMS outbox)\n"
    "       palomarix-service run DIR    serve from it in the foreground until SIGTERM/SIGINT\n";

}  // namespace

int main(int argc, char** argv) {
    BlockStopSignals();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 3 || argv[2][0] == '\0') {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    const std::string dataDir = argv[2];
    if (command == "init") {
        std::string error;
        if (!InitDataFolder(dataDir, &error)) {
            std::cerr << "palomarix-service: " << error << "\n";
            return 1;
        }
        std::cout << "Made the data folder " << dataDir << ".\nClients trust " << dataDir
                  << "/ca.pem; start the service with: palomarix-service run " << dataDir << "\n";
        return 0;
    }
    if (command == "run") {
        // Paths in the configuration are relative to the folder, wherever the service runs.
        char absolute[PATH_MAX];
        if (!realpath(dataDir.c_str(), absolute)) {
            std::cerr << "palomarix-service: no data folder " << dataDir
                      << " (make one with init)\n";
            return 1;
        }
        return RunService(absolute);
    }
    std::cerr << kUsage;
    return 2;
}

// A stand-in program for the single-instance tests: single_instance_probe NAME MODE
//   first     take the lock, listen, print "come-forward" for each request
//   unmarked  take the lock and never listen (a first instance still starting up)
//   second    start as the program does: run as "first" when the lock is free, else ask
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "platform/single_instance.h"

namespace {
void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QCoreApplication app(argc, argv);
    SingleInstance instance(argv[1]);
    const char* mode = argv[2];
    bool first = instance.TryLock();
    if (std::strcmp(mode, "second") == 0) {
        if (first) {
            Say("first");
        } else {
            Say(instance.AskFirstToComeForward() ? "asked:1" : "asked:0");
        }
        return 0;
    }
    if (!first) return 3;
    if (std::strcmp(mode, "first") == 0) {
        if (!instance.Listen([] {
                Say("come-forward");
                return true;
            })) {
            return 4;
        }
        Say("listening");
    } else {
        Say("locked");
    }
    return app.exec();
}

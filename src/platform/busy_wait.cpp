#include "platform/busy_wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <thread>

#include "platform/ui_thread.h"

namespace {

int g_busyDepth = 0;  // UI thread only

}  // namespace

void RunWhileBusy(const std::function<void()>& work) {
    AssertUiThread("RunWhileBusy");
    QEventLoop loop;
    ++g_busyDepth;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::thread worker([&work, &loop] {
        work();
        // Queued: the loop ends on the UI thread, after exec has begun.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    --g_busyDepth;
}

bool IsBusy() {
    return g_busyDepth > 0;
}

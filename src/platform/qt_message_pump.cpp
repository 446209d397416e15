#include "platform/qt_message_pump.h"

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <mutex>

#include "platform/message_queue.h"
#include "platform/ui_thread.h"
#include "platform/window.h"

namespace {

std::mutex g_targetLock;
QObject* g_target = nullptr;  // lives on the UI thread, dies with the application
std::atomic<bool> g_drainScheduled{false};
// A quit message seen while no loop ran must still end the next one. UI thread only.
bool g_quitSeen = false;
int g_quitCode = 0;

void Drain() {
    // Cleared first: a message dispatched below may run a nested loop that must drain again.
    g_drainScheduled = false;
    MSG msg;
    while (PeekMessageW(&msg)) {
        if (msg.message == WM_QUIT) {
            g_quitSeen = true;
            g_quitCode = static_cast<int>(msg.wParam);
            // Workers waiting for the UI thread must not wait for a loop that has ended.
            EndUiThreadCalls();
            QCoreApplication::exit(g_quitCode);
            return;
        }
        DispatchMessageW(&msg);
    }
}

void ScheduleDrain() {
    if (g_drainScheduled.exchange(true)) return;
    std::lock_guard<std::mutex> guard(g_targetLock);
    if (g_target) QMetaObject::invokeMethod(g_target, &Drain, Qt::QueuedConnection);
}

class PumpTarget final : public QObject {
  public:
    using QObject::QObject;
    ~PumpTarget() override {
        std::lock_guard<std::mutex> guard(g_targetLock);
        g_target = nullptr;
    }
};

}  // namespace

void InstallQtMessagePump() {
    {
        std::lock_guard<std::mutex> guard(g_targetLock);
        if (g_target) return;
        g_target = new PumpTarget(QCoreApplication::instance());
    }
    SetMessageWakeHook(ScheduleDrain);
    g_drainScheduled = false;
    ScheduleDrain();
}

int RunUntilQuitMessage() {
    InitWindowSystem();
    if (!g_quitSeen) {
        ResumeUiThreadCalls();
        QCoreApplication::exec();
    }
    g_quitSeen = false;
    return g_quitCode;
}

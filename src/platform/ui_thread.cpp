/*
 * Lets other threads run work on the Qt application's thread, either queued or waited for. A
 * waited call is a shared WaitedCall whose state moves from Queued to Running to Done, or from
 * Queued to Dropped. Each move happens under g_lock with g_changed notified, and the waiter sleeps
 * until Done or Dropped. A call is dropped when its queued event dies unrun or once
 * EndUiThreadCalls has set g_ended.
 */
#include "platform/ui_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// A call RunOnUiThreadAndWait has queued. Every state change happens under g_lock and wakes
// every waiter.
struct WaitedCall {
    enum class State { Queued, Running, Done, Dropped };
    State state = State::Queued;
    std::function<void()> function;
    std::exception_ptr failure;
};

std::mutex g_lock;
std::condition_variable g_changed;
bool g_ended = false;  // the UI loop has ended; queued calls are dropped

// Drops the call when the last copy of its queued function goes without having run, as the
// application's pending events do when it is destroyed.
struct DropUnlessRun {
    std::shared_ptr<WaitedCall> call;
    ~DropUnlessRun() {
        std::lock_guard<std::mutex> guard(g_lock);
        if (call->state == WaitedCall::State::Queued) call->state = WaitedCall::State::Dropped;
        g_changed.notify_all();
    }
};

// This is true in debug builds and whenever PALOMARIX_CHECK_UI_THREAD is defined; otherwise
// AssertUiThread checks nothing.
bool CheckUiThread() {
#if !defined(NDEBUG) || defined(PALOMARIX_CHECK_UI_THREAD)
    return true;
#else
    return false;
#endif
}

}  // namespace

bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // Before the application exists, every thread counts as the UI thread.
    return !app || QThread::currentThread() == app->thread();
}

void AssertUiThread(const char* operation) {
    if (!CheckUiThread() || IsUiThread()) return;
    std::fprintf(stderr,
                 "palomarix: %s was called off the UI thread; windows, controls and timers are "
                 "used on the UI thread only (see platform/ui_thread.h)\n",
                 operation);
    std::abort();
}

void RunOnUiThread(std::function<void()> function) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Without an application, the function runs at once on the calling thread.
        function();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

bool RunOnUiThreadAndWait(const std::function<void()>& function) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || IsUiThread()) {
        function();
        return true;
    }
    auto call = std::make_shared<WaitedCall>();
    // The function is copied, so the queued work does not depend on the caller's function object.
    call->function = function;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_ended) return false;
    }
    auto dropper = std::make_shared<DropUnlessRun>();
    dropper->call = call;
    QMetaObject::invokeMethod(
        app,
        [dropper] {
            const std::shared_ptr<WaitedCall>& call = dropper->call;
            {
                std::lock_guard<std::mutex> guard(g_lock);
                // The waiter may already have marked the call Dropped after the loop ended, and
                // the function must not run for a caller that has gone on.
                if (call->state != WaitedCall::State::Queued) return;
                if (g_ended) {
                    // Left from a loop that has ended; its caller has gone on without it.
                    call->state = WaitedCall::State::Dropped;
                    g_changed.notify_all();
                    return;
                }
                call->state = WaitedCall::State::Running;
            }
            // An exception is stored and rethrown on the waiting thread, and the state still
            // reaches Done.
            try {
                call->function();
            } catch (...) {
                call->failure = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(g_lock);
            call->state = WaitedCall::State::Done;
            g_changed.notify_all();
        },
        Qt::QueuedConnection);
    // Only the queued lambda may own the dropper. Kept here too, its destructor could not run when
    // Qt discards the event unrun, and the wait below would never end.
    dropper.reset();

    std::unique_lock<std::mutex> lock(g_lock);
    // EndUiThreadCalls wakes this wait. A call still Queued is dropped here, while a Running one
    // is waited for until it is Done.
    g_changed.wait(lock, [&] {
        if (g_ended && call->state == WaitedCall::State::Queued) {
            call->state = WaitedCall::State::Dropped;
        }
        return call->state == WaitedCall::State::Done || call->state == WaitedCall::State::Dropped;
    });
    if (call->state == WaitedCall::State::Dropped) return false;
    if (call->failure) std::rethrow_exception(call->failure);
    return true;
}

void EndUiThreadCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_ended = true;
    g_changed.notify_all();
}

void ResumeUiThreadCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_ended = false;
}

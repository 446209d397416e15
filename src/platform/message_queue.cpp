#include "platform/message_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

struct WindowRecord {
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    LONG style = 0;
    LONG exStyle = 0;
};

struct Registry {
    std::mutex lock;
    std::uintptr_t lastHandle = 0;
    std::unordered_map<std::uintptr_t, WindowRecord> windows;
    std::function<void(HWND, int)> styleHook;
};

struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> messages;
    std::function<void()> wakeHook;
    std::unordered_map<UINT, MessageDisposer> disposers;
};

// Both live until the process ends: threads that outlive main may still post. Where both locks
// are held, the registry's is taken first.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

Queue& queue() {
    static auto* q = new Queue;
    return *q;
}

std::uintptr_t key(HWND hwnd) {
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

// Returns the wake hook, to be called by wake once no lock is held.
std::function<void()> push(const MSG& msg) {
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().messages.push_back(msg);
    return queue().wakeHook;
}

void wake(const std::function<void()>& hook) {
    queue().arrived.notify_one();
    if (hook) hook();
}

// The procedure of a window; nothing when the handle is not a window.
std::optional<WNDPROC> procedureOf(HWND hwnd) {
    std::lock_guard<std::mutex> guard(registry().lock);
    auto it = registry().windows.find(key(hwnd));
    if (it == registry().windows.end()) return std::nullopt;
    return it->second.procedure;
}

// Outside the lock: a disposer may post or destroy windows itself.
void dispose(const MSG& msg) {
    MessageDisposer disposer = nullptr;
    {
        std::lock_guard<std::mutex> guard(queue().lock);
        auto it = queue().disposers.find(msg.message);
        if (it != queue().disposers.end()) disposer = it->second;
    }
    if (disposer) disposer(msg.wParam, msg.lParam);
}

}  // namespace

HWND CreateWindowHandle(WNDPROC procedure, LONG_PTR userData) {
    std::lock_guard<std::mutex> guard(registry().lock);
    std::uintptr_t id = ++registry().lastHandle;
    registry().windows[id] = WindowRecord{procedure, userData};
    return reinterpret_cast<HWND>(id);
}

void DestroyWindowHandle(HWND hwnd) {
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        if (registry().windows.erase(key(hwnd)) == 0) return;
    }
    // Posts queue under the registry lock, so every message for this window is queued by now and
    // none can follow.
    std::vector<MSG> dropped;
    {
        std::lock_guard<std::mutex> guard(queue().lock);
        auto& messages = queue().messages;
        auto firstDropped = std::stable_partition(
            messages.begin(), messages.end(), [hwnd](const MSG& msg) { return msg.hwnd != hwnd; });
        dropped.assign(firstDropped, messages.end());
        messages.erase(firstDropped, messages.end());
    }
    for (const MSG& msg : dropped) dispose(msg);
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard<std::mutex> guard(registry().lock);
    return registry().windows.count(key(hwnd)) ? TRUE : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    std::lock_guard<std::mutex> guard(registry().lock);
    auto it = registry().windows.find(key(hwnd));
    if (it == registry().windows.end()) return 0;
    if (index == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(it->second.procedure);
    if (index == GWLP_USERDATA) return it->second.userData;
    if (index == GWL_STYLE) return static_cast<DWORD>(it->second.style);
    if (index == GWL_EXSTYLE) return static_cast<DWORD>(it->second.exStyle);
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    std::function<void(HWND, int)> hook;
    LONG_PTR previous = 0;
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        auto it = registry().windows.find(key(hwnd));
        if (it == registry().windows.end()) return 0;
        if (index == GWLP_WNDPROC) {
            previous = reinterpret_cast<LONG_PTR>(it->second.procedure);
            it->second.procedure = reinterpret_cast<WNDPROC>(value);
        } else if (index == GWLP_USERDATA) {
            previous = it->second.userData;
            it->second.userData = value;
        } else if (index == GWL_STYLE || index == GWL_EXSTYLE) {
            LONG& slot = index == GWL_STYLE ? it->second.style : it->second.exStyle;
            previous = static_cast<DWORD>(slot);
            slot = static_cast<LONG>(value);
            hook = registry().styleHook;
        }
    }
    // Outside the lock: the hook reads the styles back.
    if (hook) hook(hwnd, index);
    return previous;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    if (index != GWL_STYLE && index != GWL_EXSTYLE) return 0;
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, static_cast<DWORD>(value)));
}

void SetWindowStyleHook(std::function<void(HWND, int)> hook) {
    std::lock_guard<std::mutex> guard(registry().lock);
    registry().styleHook = std::move(hook);
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(hwnd, message, wParam, lParam) : 0;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure is read under the lock but called without it: it may create or destroy
    // windows itself.
    auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (!procedure) return 0;
    return procedure(hwnd, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::function<void()> hook;
    {
        // Checked and queued in one step: a window destroyed meanwhile either refuses the post or
        // finds the message queued and disposes of it; none slips in after it is gone.
        std::lock_guard<std::mutex> guard(registry().lock);
        if (!registry().windows.count(key(hwnd))) return FALSE;
        hook = push(MSG{hwnd, message, wParam, lParam});
    }
    wake(hook);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    wake(push(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0}));
}

BOOL GetMessageTimeout(MSG* msg, int timeoutMs) {
    std::unique_lock<std::mutex> guard(queue().lock);
    auto hasMessage = [] { return !queue().messages.empty(); };
    if (timeoutMs < 0) {
        queue().arrived.wait(guard, hasMessage);
    } else if (!queue().arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), hasMessage)) {
        return FALSE;
    }
    *msg = queue().messages.front();
    queue().messages.pop_front();
    return TRUE;
}

BOOL GetMessageW(MSG* msg) {
    GetMessageTimeout(msg, -1);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* msg) {
    std::lock_guard<std::mutex> guard(queue().lock);
    if (queue().messages.empty()) return FALSE;
    *msg = queue().messages.front();
    queue().messages.pop_front();
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg->hwnd) return 0;
    const std::optional<WNDPROC> procedure = procedureOf(msg->hwnd);
    if (!procedure) {
        // Taken from the queue before its window went: nobody else will free its parameters.
        dispose(*msg);
        return 0;
    }
    return CallWindowProcW(*procedure, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void SetMessageWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().wakeHook = std::move(hook);
}

MessageDisposer SetMessageDisposer(UINT message, MessageDisposer disposer) {
    std::lock_guard<std::mutex> guard(queue().lock);
    auto& disposers = queue().disposers;
    auto it = disposers.find(message);
    MessageDisposer previous = it == disposers.end() ? nullptr : it->second;
    if (disposer) {
        disposers[message] = disposer;
    } else if (it != disposers.end()) {
        disposers.erase(it);
    }
    return previous;
}

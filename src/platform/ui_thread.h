// Carrying calls over to the UI thread.
//
// Every window, control and timer lives on the UI thread, the thread that made the
// QApplication. RunOnUiThread runs a function there: at once when the caller is that thread (or
// when there is no application yet), otherwise by queueing it to the UI thread's event loop and
// blocking the caller until it has run. An exception thrown by the function reaches the caller.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

bool IsUiThread();
void RunOnUiThread(const std::function<void()>& function);

// RunOnUiThread for functions with a result.
template <typename Function>
auto CallOnUiThread(Function&& function) -> std::invoke_result_t<Function> {
    using Result = std::invoke_result_t<Function>;
    if constexpr (std::is_void_v<Result>) {
        RunOnUiThread(std::forward<Function>(function));
    } else {
        std::optional<Result> result;
        RunOnUiThread([&] { result.emplace(function()); });
        return std::move(*result);
    }
}

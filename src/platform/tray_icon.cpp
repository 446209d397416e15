/*
 * Maps tray icon calls onto QSystemTrayIcon objects, keyed by (window, id) in a UI-thread map.
 * Shell_NotifyIconW carries each call to the UI thread. There, Add creates and records an icon,
 * Apply sets its image, tip and visibility, and deletion removes the record. An HICON is a pointer
 * to a QIcon kept alive by LoadIconFromFileW.
 */
#include "platform/tray_icon.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/message_queue.h"
#include "platform/ui_thread.h"

namespace {

using IconKey = std::pair<HWND, UINT>;

// UI thread only.
std::map<IconKey, QSystemTrayIcon*>& Icons() {
    // The map is allocated once and never destroyed, so it stays usable during static destruction.
    static auto* icons = new std::map<IconKey, QSystemTrayIcon*>;
    return *icons;
}

const QIcon* IconOf(HICON icon) {
    return reinterpret_cast<const QIcon*>(icon);
}

void Apply(QSystemTrayIcon* tray, const NOTIFYICONDATAW& data) {
    if ((data.uFlags & NIF_ICON) && data.hIcon) tray->setIcon(*IconOf(data.hIcon));
    if (data.uFlags & NIF_TIP) tray->setToolTip(QString::fromWCharArray(data.szTip));
    // The icon is hidden only when NIF_STATE, the mask and the state all carry NIS_HIDDEN. Any
    // other update, even one that changes only the tip, shows it.
    const bool hidden =
        (data.uFlags & NIF_STATE) && (data.dwStateMask & NIS_HIDDEN) && (data.dwState & NIS_HIDDEN);
    tray->setVisible(!hidden);
}

BOOL Add(const NOTIFYICONDATAW& data) {
    const IconKey key{data.hWnd, data.uID};
    // A duplicate (hWnd, uID) or a dead window adds nothing.
    if (Icons().count(key) || !IsWindow(data.hWnd)) return FALSE;
    // Parented to the application, so that tests find it and it ends with the application.
    auto* tray = new QSystemTrayIcon(qApp);
    const HWND hwnd = data.hWnd;
    const UINT id = data.uID;
    // The callback is fixed here; a later NIM_MODIFY does not change it.
    const UINT callback = (data.uFlags & NIF_MESSAGE) ? data.uCallbackMessage : 0;
    QObject::connect(tray, &QSystemTrayIcon::activated, tray,
                     [hwnd, id, callback](QSystemTrayIcon::ActivationReason reason) {
                         if (!callback) return;
                         // Other reasons, such as a double or middle click, post nothing.
                         if (reason == QSystemTrayIcon::Trigger) {
                             PostMessageW(hwnd, callback, id, WM_LBUTTONDOWN);
                         } else if (reason == QSystemTrayIcon::Context) {
                             PostMessageW(hwnd, callback, id, WM_RBUTTONDOWN);
                         }
                     });
    Icons()[key] = tray;
    Apply(tray, data);
    return QSystemTrayIcon::isSystemTrayAvailable() ? TRUE : FALSE;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (!data) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        if (message == NIM_ADD) return Add(*data);
        const auto it = Icons().find(IconKey{data->hWnd, data->uID});
        if (it == Icons().end()) return FALSE;
        if (message == NIM_MODIFY) {
            Apply(it->second, *data);
            return TRUE;
        }
        if (message == NIM_DELETE) {
            it->second->hide();
            // Destruction is left to the event loop, but the record goes now, so the same (hWnd,
            // uID) may be added again at once.
            it->second->deleteLater();
            Icons().erase(it);
            return TRUE;
        }
        return FALSE;
    });
}

HICON LoadIconFromFileW(LPCWSTR path) {
    if (!path) return nullptr;
    return OnUiThreadOnly([&]() -> HICON {
        const QString file = QString::fromWCharArray(path);
        if (!QImageReader(file).canRead()) return nullptr;
        QIcon icon(file);
        // Each call adds a new QIcon, even for the same file, and none is freed. The unique_ptr
        // keeps each icon's address fixed while the vector grows, so handles stay valid.
        static auto* icons = new std::vector<std::unique_ptr<QIcon>>;
        icons->push_back(std::make_unique<QIcon>(icon));
        return reinterpret_cast<HICON>(icons->back().get());
    });
}

/*
 * Opens a local file, a folder or an http/https address in the desktop's default application,
 * behind a ShellExecuteW-shaped call. ShellExecuteW checks the verb, stats local paths and builds
 * a QUrl. Open then passes the fully encoded address to the handler set by SetShellOpenHandler, or
 * asks the desktop whether any application would take it before calling Qt. The handler is shared
 * state guarded by g_handlerLock.
 */
#include "platform/shell_open.h"

#include <sys/stat.h>

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <mutex>

#include "platform/desktop_handler.h"
#include "platform/utf8_codec.h"

namespace {

std::mutex g_handlerLock;
std::function<bool(const std::string&)> g_handler;

bool IsWebAddress(const std::wstring& text) {
    return text.rfind(L"http://", 0) == 0 || text.rfind(L"https://", 0) == 0;
}

bool Open(const QUrl& url) {
    // The handler is copied under the lock and called outside it. A handler may therefore call
    // SetShellOpenHandler itself without deadlocking, and a replacement made during a call leaves
    // this copy intact.
    std::function<bool(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> guard(g_handlerLock);
        handler = g_handler;
    }
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (handler) return handler(address);
    if (AskDesktopForHandler(address) == DesktopAnswer::kNoHandler) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace

std::intptr_t ShellExecuteW(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t*,
                            const wchar_t*, int) {
    if (verb && std::wstring_view(verb) != L"open") return SE_ERR_NOASSOC;
    std::wstring target = file ? file : L"";
    if (target.empty()) return SE_ERR_FNF;
    QUrl url;
    if (IsWebAddress(target)) {
        url = QUrl(QString::fromStdWString(target), QUrl::StrictMode);
        if (!url.isValid()) return SE_ERR_NOASSOC;
    } else {
        // The desktop handler reports nothing useful for a missing file, so look first.
        std::string path = EncodeUtf8(target, Utf8Mode::kFileName);
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return SE_ERR_FNF;
        url = QUrl::fromLocalFile(
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath());
    }
    return Open(url) ? kShellOpened : SE_ERR_NOASSOC;
}

void SetShellOpenHandler(std::function<bool(const std::string& url)> handler) {
    std::lock_guard<std::mutex> guard(g_handlerLock);
    g_handler = std::move(handler);
}

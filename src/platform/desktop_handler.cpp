#include "platform/desktop_handler.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kAnswerTimeoutMs = 5000;

// Runs `xdg-mime ARGS...` and returns its first line of output; nullopt when it cannot be run.
std::optional<QString> AskXdgMime(const QStringList& arguments) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) return std::nullopt;
    QProcess query;
    query.start(tool, arguments);
    if (!query.waitForFinished(kAnswerTimeoutMs)) {
        query.kill();
        query.waitForFinished(kAnswerTimeoutMs);
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return QString::fromLocal8Bit(query.readAllStandardOutput())
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

// The type as the opener sees it (it asks xdg-mime too); the program's own guess otherwise.
QString TypeOf(const QFileInfo& file) {
    const std::optional<QString> type =
        AskXdgMime({QStringLiteral("query"), QStringLiteral("filetype"), file.absoluteFilePath()});
    if (type && !type->isEmpty()) return type->section(QLatin1Char(';'), 0, 0).trimmed();
    return file.isDir() ? QStringLiteral("inode/directory")
                        : QMimeDatabase().mimeTypeForFile(file).name();
}

// Whether the desktop names a default application (a desktop-file name) for the type.
DesktopAnswer DefaultApplicationFor(const QString& type) {
    const std::optional<QString> application =
        AskXdgMime({QStringLiteral("query"), QStringLiteral("default"), type});
    if (!application) return DesktopAnswer::kUnknown;
    return application->isEmpty() ? DesktopAnswer::kNoHandler : DesktopAnswer::kHasHandler;
}

// The desktop's opener ends with a web browser when no application claims the scheme.
bool HasWebBrowser() {
    const char* browser = std::getenv("BROWSER");
    if (browser && *browser) return true;
    for (const char* name : {"x-www-browser", "www-browser", "firefox", "firefox-esr", "chromium",
                             "google-chrome", "epiphany", "konqueror"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) return true;
    }
    return false;
}

}  // namespace

DesktopAnswer AskDesktopForHandler(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (!address.isValid()) return DesktopAnswer::kNoHandler;
    if (address.isLocalFile()) {
        const QFileInfo file(address.toLocalFile());
        if (!file.exists()) return DesktopAnswer::kNoHandler;
        return DefaultApplicationFor(TypeOf(file));
    }
    const DesktopAnswer scheme =
        DefaultApplicationFor(QStringLiteral("x-scheme-handler/") + address.scheme());
    if (scheme == DesktopAnswer::kNoHandler && HasWebBrowser()) return DesktopAnswer::kHasHandler;
    return scheme;
}

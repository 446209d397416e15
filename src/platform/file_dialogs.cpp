/*
 * Wraps Qt file dialogs behind wide-string calls that return BOOL. Null strings become empty,
 * ";"-separated patterns become a Qt name filter, and a start folder is used only when it names an
 * existing folder. Both dialogs run window-modal inside OnUiThreadOnly and write their
 * out-parameter only when the user accepts.
 */
#include "platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "platform/ui_thread.h"
#include "platform/window_widget.h"

namespace {

// Null becomes an empty string, so callers may pass null for any text.
QString Q(LPCWSTR text) {
    return QString::fromWCharArray(text ? text : L"");
}

// Qt reads the patterns from the last pair of parentheses, separated by blanks; the label is
// shown as given, with whatever parentheses it has.
QString NameFilter(LPCWSTR description, LPCWSTR patterns) {
    // For example, "Photos" with "*.heic; *.heif;" gives "Photos (*.heic *.heif)"; empty pieces
    // between separators are dropped.
    QStringList list = Q(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : list) pattern = pattern.trimmed();
    return Q(description) + QLatin1String(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void StartIn(QFileDialog& dialog, LPCWSTR startFolder) {
    const QString folder = Q(startFolder);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
}

}  // namespace

BOOL GetOpenFileNamesW(HWND owner, LPCWSTR description, LPCWSTR patterns, OpenFileNames* result,
                       LPCWSTR startFolder) {
    if (!result) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        QFileDialog dialog(WindowWidget(owner));
        StartIn(dialog, startFolder);
        // Picking photos changes nothing on disk: no new, renamed or deleted files from here.
        dialog.setOption(QFileDialog::ReadOnly);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Only the label shows in the filter list, but the patterns in parentheses still filter
        // the files.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilter(NameFilter(description, patterns));
        dialog.setWindowModality(Qt::WindowModal);
        if (dialog.exec() != QDialog::Accepted) return FALSE;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return FALSE;
        // Names are made relative to the first file's folder: "/a/x.jpg" and "/b/y.jpg" give
        // folder "/a" and names "x.jpg" and "../b/y.jpg".
        const QDir folder = QFileInfo(files.front()).absoluteDir();
        result->folder = folder.absolutePath().toStdWString();
        result->names.clear();
        for (const QString& file : files) {
            result->names.push_back(folder.relativeFilePath(file).toStdWString());
        }
        return TRUE;
    });
}

BOOL BrowseForFolderW(HWND owner, LPCWSTR title, std::wstring* folder, LPCWSTR startFolder,
                      FolderBrowsing browsing) {
    if (!folder) return FALSE;
    return OnUiThreadOnly([&]() -> BOOL {
        QFileDialog dialog(WindowWidget(owner), Q(title));
        StartIn(dialog, startFolder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // Read-only keeps the dialog from making or renaming folders for kChooseOnly;
        // kMayMakeFolders clears the option.
        dialog.setOption(QFileDialog::ReadOnly, browsing == FolderBrowsing::kChooseOnly);
        dialog.setWindowModality(Qt::WindowModal);
        if (dialog.exec() != QDialog::Accepted) return FALSE;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return FALSE;
        const QFileInfo info(chosen.front());
        // A typed path that is not an existing folder counts the same as a cancel.
        if (!info.isDir()) return FALSE;
        *folder = info.absoluteFilePath().toStdWString();
        return TRUE;
    });
}

/*
 * Provides the drop-file calls on top of Qt drag events. DragAcceptFiles installs a named
 * DropTarget as an event filter on the window's widget, or deletes it. The filter accepts drags
 * that carry local files. On a drop it allocates an HDROP__ holding the paths and posts
 * WM_DROPFILES with that pointer as wParam. From then on the receiver owns the list: it reads it
 * with DragQueryFileW and frees it with DragFinish.
 */
#include "platform/drop_files.h"

#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/message_queue.h"
#include "platform/ui_thread.h"
#include "platform/window_widget.h"

// The object an HDROP points to: the dropped local paths as wide strings, in the order the drag
// listed them.
struct HDROP__ {
    std::vector<std::wstring> paths;
};

namespace {

// Non-local URLs such as web addresses are skipped, so a drag of only those yields an empty list.
std::vector<std::wstring> LocalPaths(const QMimeData* data) {
    std::vector<std::wstring> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdWString());
    }
    return paths;
}

class DropTarget final : public QObject {
  public:
    DropTarget(QWidget* window, HWND hwnd) : QObject(window), hwnd_(hwnd) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                // Returning false leaves a drag with no local file unaccepted by this filter.
                if (LocalPaths(drag->mimeData()).empty()) return false;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                auto* list = new HDROP__{LocalPaths(drop->mimeData())};
                // When nothing is posted, no receiver will ever call DragFinish, so the list is
                // freed here.
                if (list->paths.empty() ||
                    !PostMessageW(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(list), 0)) {
                    delete list;
                    return false;
                }
                drop->acceptProposedAction();
                return true;
            }
            default:
                return false;
        }
    }

  private:
    HWND hwnd_;
};

// The object name lets DragAcceptFiles find an installed target, so a second call never installs a
// second one.
constexpr char kTargetName[] = "palomarixDropTarget";

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    OnUiThreadOnly([&] {
        QWidget* window = WindowWidget(hwnd);
        if (!window) return;
        auto* existing =
            window->findChild<DropTarget*>(QLatin1String(kTargetName), Qt::FindDirectChildrenOnly);
        if (accept && !existing) {
            // As a child of the window, the target is destroyed along with it.
            auto* target = new DropTarget(window, hwnd);
            target->setObjectName(QLatin1String(kTargetName));
            window->installEventFilter(target);
        } else if (!accept && existing) {
            delete existing;
        }
        window->setAcceptDrops(accept != FALSE);
    });
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::wstring& path = drop->paths[index];
    if (file && size > 0) {
        // For example, a 10-character path with size 5 copies 4 characters plus the terminator and
        // still returns 10; size 0 copies nothing.
        const std::size_t count = std::min<std::size_t>(path.size(), size - 1);
        std::copy_n(path.begin(), count, file);
        file[count] = L'\0';
    }
    return static_cast<UINT>(path.size());
}

void DragFinish(HDROP drop) {
    delete drop;
}

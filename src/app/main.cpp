// Palomarix, the desktop program: one instance per user, the skin beside the executable, the
// main window and its message loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/instance_hand_over.h"
#include "convert/conversion_task.h"
#include "dialogs/wnd_shadow.h"
#include "platform/atomic_file.h"
#include "platform/single_instance.h"
#include "platform/toolkit_translations.h"
#include "ui/ui.h"
#include "workspace/main_wnd.h"

namespace {

constexpr char kInstanceLockName[] = "PalomarixProcessMutex";
constexpr std::chrono::seconds kQuitWaitForJobs{3};
// The main window: visible overlapped window with caption, system menu, sizing frame and the
// minimise and maximise boxes.
constexpr DWORD kMainWindowStyle = 0x10CF0000;

// Points the UI library at the skin and loads what all layouts share.
void SetUpSkin() {
    CPaintManagerUI::SetResourceType(UILIB_FILE);
    const CDuiString skinFolder = CPaintManagerUI::GetInstancePath() + L"skin/";
    switch (CPaintManagerUI::GetResourceType()) {
        case UILIB_FILE:
            CPaintManagerUI::SetResourcePath(skinFolder);
            CResourceManager::GetInstance().LoadResource(L"res.xml");
            break;
        case UILIB_ZIP:
            CPaintManagerUI::SetResourcePath(skinFolder);
            CPaintManagerUI::SetResourceZip(L"Palomarix.zip", true);
            CResourceManager::GetInstance().LoadResource(L"res.xml");
            break;
        case UILIB_RESOURCE:
            CPaintManagerUI::SetResourcePath(skinFolder);
            CResourceManager::GetInstance().LoadResource(L"IDR_RES", L"xml");
            break;
        default:
            // Skins held as resources of the module do not exist on this platform.
            CPaintManagerUI::SetResourcePath(skinFolder);
            break;
    }
}

}  // namespace

int main() {
    HINSTANCE instance = nullptr;
    InitWindowSystem();

    SingleInstance single(kInstanceLockName);
    if (!single.TryLock()) {
        single.AskFirstToComeForward();
        return 0;
    }
    // COM, GDI+, the rich-edit and Direct3D libraries of other platforms have nothing to start
    // here.
    CWndShadow::InitShadowClass(instance);
    CPaintManagerUI::SetInstance(instance);
    SetUpSkin();
    if (!LoadToolkitTranslations()) {
        std::fprintf(stderr,
                     "palomarix: Qt's Chinese catalogue is not installed "
                     "(qt6-translations-l10n); its dialogs speak English\n");
    }

    auto* window = new CMainWnd;
    if (!window->Create(nullptr, L"Palomarix", kMainWindowStyle, 0, 0, 0, 0, 0)) {
        // Without its window the object stays ours, and there is nothing to wait for.
        delete window;
        std::fprintf(
            stderr,
            "palomarix: the main window could not be made (is the skin folder %ls there?)\n",
            CPaintManagerUI::GetResourcePath().GetData());
        return 0;
    }
    window->CenterWindow();
    window->ShowWindow(true);
    // The window is marked now: a second start may find it.
    single.Listen(BringMarkedWindowForward);

    CPaintManagerUI::MessageLoop();
    CPaintManagerUI::Term();
    // Jobs may still be converting for the window that is gone: they get a short while to finish,
    // then the temporary files of those still writing are removed, so that none is left in the
    // user's folders. The process ends without running the destructors of objects those threads
    // may still use.
    WaitForConversionJobs(kQuitWaitForJobs);
    RemoveUnfinishedTemporaryFiles();
    std::fflush(nullptr);
    std::quick_exit(0);
}

// upgrade_probe SKIN_FOLDER: the check at start as the program runs it, with nothing replaced: a
// newer version is downloaded, verified and launched for real, and the process ends as the
// program does then. It confirms every offer as a user would. Exits 3 when the check returned
// instead (nothing was started).
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string>
#include <thread>

#include "dialogs/wnd_shadow.h"
#include "platform/window_widget.h"
#include "ui/ui.h"
#include "upgrade/upgrade_check.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SKIN_FOLDER\n", argv[0]);
        return 2;
    }
    InitWindowSystem();
    CWndShadow::InitShadowClass(nullptr);
    CPaintManagerUI::SetResourcePath(QString::fromLocal8Bit(argv[1]).toStdWString().c_str());
    if (!CResourceManager::GetInstance().LoadResource(L"res.xml")) return 2;

    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            HWND hwnd = WindowFromWidget(widget);
            CControlUI* button = hwnd ? FindControlInWindow(hwnd, L"msgConfirm") : nullptr;
            if (widget->isVisible() && button) {
                if (auto* push = qobject_cast<QPushButton*>(button->GetWidget())) push->click();
            }
        }
    });
    confirm.start(20);
    std::thread([] {
        RunUpgradeCheck(nullptr, false);
        std::printf("upgrade_probe: the check returned\n");
        std::fflush(stdout);
        PostQuitMessage(3);
    }).detach();
    CPaintManagerUI::MessageLoop();
    return 3;
}

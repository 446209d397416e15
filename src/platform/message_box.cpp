/*
 * Shows a QMessageBox for the MessageBoxW call. The icon bits of type pick the icon, the button
 * bits pick the buttons, and the button the user clicks maps back to an ID value.
 */
#include "platform/message_box.h"

#include <QMessageBox>

#include "platform/ui_thread.h"
#include "platform/window.h"
#include "platform/window_widget.h"

namespace {

QMessageBox::Icon IconFor(UINT type) {
    // The 0xF0 bits select the icon; any value not listed shows no icon.
    switch (type & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return OnUiThreadOnly([&]() -> int {
        InitWindowSystem();
        QMessageBox box(IconFor(type), QString::fromWCharArray(caption ? caption : L""),
                        QString::fromWCharArray(text ? text : L""), QMessageBox::NoButton,
                        WindowWidget(owner));
        // The 0x0F bits select the buttons; any value not listed shows a single Ok that Escape
        // also triggers.
        switch (type & 0x0F) {
            case MB_OKCANCEL:
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                box.setEscapeButton(QMessageBox::Cancel);
                break;
            case MB_YESNOCANCEL:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                box.setEscapeButton(QMessageBox::Cancel);
                break;
            case MB_YESNO:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
            default:
                box.setStandardButtons(QMessageBox::Ok);
                box.setEscapeButton(QMessageBox::Ok);
                break;
        }
        // Without an owner, the box keeps the modality that exec gives a dialog by default.
        if (owner) box.setWindowModality(Qt::WindowModal);
        switch (box.exec()) {
            case QMessageBox::Ok:
                return IDOK;
            case QMessageBox::Yes:
                return IDYES;
            case QMessageBox::No:
                return IDNO;
            default:
                // Any other result, such as Cancel, gives IDCANCEL; a plain MB_OK box gives IDOK
                // whatever the result.
                return (type & 0x0F) == MB_OK ? IDOK : IDCANCEL;
        }
    });
}

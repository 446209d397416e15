/*
 * Installs the toolkit's Simplified Chinese catalogue into the application, once per process, on
 * the UI thread.
 */
#include "platform/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/ui_thread.h"

bool LoadToolkitTranslations() {
    return OnUiThreadOnly([]() -> bool {
        // This is set only after a successful load. A failed call leaves it null, so a later call
        // tries again.
        static QTranslator* loaded = nullptr;
        if (loaded) return true;
        auto* catalogue = new QTranslator(QCoreApplication::instance());
        // qtbase_zh_CN holds the widgets' texts; the program speaks Simplified Chinese whatever
        // the user's locale.
        if (!catalogue->load(QStringLiteral("qtbase_zh_CN"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            delete catalogue;
            return false;
        }
        QCoreApplication::installTranslator(catalogue);
        loaded = catalogue;
        return true;
    });
}

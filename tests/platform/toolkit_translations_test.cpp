/*
 * Checks that after LoadToolkitTranslations, Qt's own file dialog shows Chinese text: the look-in
 * label, the Cancel button and a translated string.
 */
#include "platform/toolkit_translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "gui_test.h"

namespace {

// Counts only the CJK Unified Ideographs block, 0x4E00 to 0x9FFF; one such character is enough.
bool HasChinese(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    }
    return false;
}

TEST(ToolkitTranslationsTest, ThePickersSpeakChinese) {
    EnsureGuiApp();
    ASSERT_TRUE(LoadToolkitTranslations()) << "qt6-translations-l10n is not installed";
    EXPECT_TRUE(LoadToolkitTranslations()) << "loading again is harmless";

    QFileDialog dialog;
    // The non-native dialog is the one that has the named label and button box.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_TRUE(HasChinese(lookIn->text())) << lookIn->text().toStdString();
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(HasChinese(cancel->text())) << cancel->text().toStdString();
    EXPECT_TRUE(HasChinese(QCoreApplication::translate("QFileDialog", "Directory:")));
}

}  // namespace

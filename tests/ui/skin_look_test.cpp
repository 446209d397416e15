#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>

#include "gui_test.h"
#include "ui/ui.h"

// The look names the skin's pictures as "skin:..."; each must be there, wherever the skin lies.
TEST(SkinLookTest, EveryPictureTheStyleSheetNamesIsInTheSkin) {
    EnsureGuiApp();
    CPaintManagerUI::SetResourcePath(L"" PALOMARIX_SOURCE_DIR "/skin/");
    ASSERT_TRUE(CResourceManager::GetInstance().LoadResource(L"res.xml"));
    const QString sheet = qApp->styleSheet();
    const QRegularExpression url(QStringLiteral(R"(url\(\s*([^)\s]+)\s*\))"));
    int pictures = 0;
    for (const QRegularExpressionMatch& match : url.globalMatch(sheet)) {
        const QString name = match.captured(1);
        EXPECT_TRUE(name.startsWith(QLatin1String("skin:")))
            << name.toStdString() << " is not in the skin";
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
        ++pictures;
    }
    EXPECT_GT(pictures, 0);  // the checked box's tick at least
}

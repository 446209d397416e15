// CResourceManager: what all layouts share, read from "res.xml" in the resource folder: fonts,
// named colours, default attributes per kind of control and the style sheet of the whole look.
#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <optional>
#include <string>

#include "platform/win_types.h"
#include "ui/dui_string.h"

struct SkinFont {
    QString family;
    int pixelSize = 0;
    bool bold = false;
    bool underline = false;
};

class CResourceManager {
  public:
    static CResourceManager& GetInstance();

    // Reads a resource file (a name in the resource folder, or XML text). Fonts, colours,
    // defaults and the style sheet it holds replace those of the same names; the default font
    // and the style sheet take effect at once. false when the file cannot be read or parsed.
    bool LoadResource(LPCTSTR xml, LPCTSTR type = nullptr);
    void ResetResourceMap();

    std::optional<SkinFont> GetFont(const QString& id) const;
    std::optional<QColor> GetColor(const QString& name) const;
    // The default attribute list of a kind of control ("Button", "Edit", ...), or empty.
    QString GetDefaultAttributes(const QString& controlClass) const;

  private:
    CResourceManager() = default;
    std::map<QString, SkinFont> fonts_;
    std::map<QString, QColor> colors_;
    std::map<QString, QString> defaults_;
};

// Reads a skin file: a name relative to the resource folder (or an absolute path), or XML
// text itself when it starts with '<'. Empty when the file cannot be read.
QByteArray ReadSkinText(LPCTSTR xmlOrFile);
// Colours in layouts: "#RRGGBB", "#AARRGGBB", "0xAARRGGBB" or "@name" from res.xml.
std::optional<QColor> ParseSkinColor(const QString& text);
// The text of a colour for style sheets.
QString StyleSheetColor(const QColor& color);
// "l,t,r,b" (missing parts are 0).
RECT ParseSkinRect(const QString& text);
// The font family list every text uses: the skin's default first, then CJK-capable fallbacks.
QStringList SkinFontFamilies(const QString& preferred);
// Makes sure the application font can render Chinese text.
void EnsureDefaultFont();

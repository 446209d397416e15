/*
 * Loads resource files into the singleton's maps of fonts, colours and per-class default
 * attributes, and applies the default font and the style sheet to the whole application. The free
 * helpers are the parsing shared with layouts. ReadSkinText resolves a name against the resource
 * path, so SetResourcePath must come first. ParseSkinColor looks up "@name" among colours already
 * loaded. Colours are substituted into the style sheet at load time, so a colour loaded later does
 * not change a sheet already set.
 */
#include "ui/resource_manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/window.h"
#include "ui/paint_manager.h"

namespace {

const QString kChineseFont = QStringLiteral("WenQuanYi Micro Hei");

// Only "true" in any case, or "1", counts; anything else, including empty, is false.
bool IsTrue(const QString& value) {
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == "1";
}

// "@accent" in the style sheet stands for the colour named accent; longer names first so that
// "@accent-dark" is not read as "@accent" followed by "-dark".
QString ExpandColors(QString sheet, const std::map<QString, QColor>& colors) {
    std::vector<std::pair<QString, QColor>> byLength(colors.begin(), colors.end());
    std::sort(byLength.begin(), byLength.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, color] : byLength) {
        // Every occurrence is replaced, even inside a longer name that is not defined: with only
        // "accent" known, "@accent-dark" becomes that colour followed by "-dark".
        sheet.replace(QLatin1Char('@') + name, StyleSheetColor(color));
    }
    return sheet;
}

}  // namespace

CResourceManager& CResourceManager::GetInstance() {
    static auto* instance = new CResourceManager;
    return *instance;
}

// The second argument is unused. Entries are merged into the maps, so a later file overrides the
// same names and keeps the rest. An error part-way leaves the entries read so far and returns
// false without touching the font or the style sheet.
bool CResourceManager::LoadResource(LPCTSTR xml, LPCTSTR) {
    QByteArray text = ReadSkinText(xml);
    if (text.isEmpty()) {
        std::fprintf(stderr, "skin: cannot read %ls\n", xml ? xml : L"(none)");
        return false;
    }
    InitWindowSystem();
    QXmlStreamReader reader(text);
    QString styleSheet;
    std::optional<SkinFont> defaultFont;
    if (reader.readNextStartElement()) {
        // Setting the error keeps the loop below from running.
        if (reader.name() != QLatin1String("Resources")) {
            reader.raiseError(QStringLiteral("the root element must be Resources"));
        }
        while (!reader.hasError() && reader.readNextStartElement()) {
            const auto attrs = reader.attributes();
            const auto tag = reader.name();
            if (tag == QLatin1String("Font")) {
                SkinFont font;
                font.family = attrs.value("name").toString();
                // A missing or non-numeric size reads as 0, which later keeps the application's
                // pixel size.
                font.pixelSize = attrs.value("size").toInt();
                font.bold = IsTrue(attrs.value("bold").toString());
                font.underline = IsTrue(attrs.value("underline").toString());
                fonts_[attrs.value("id").toString()] = font;
                // With several default fonts, the last one wins.
                if (IsTrue(attrs.value("default").toString())) defaultFont = font;
                reader.skipCurrentElement();
            } else if (tag == QLatin1String("Color")) {
                QString name = attrs.value("name").toString();
                // Colours that do not parse are dropped silently. Because "@name" is looked up, a
                // colour can refer to one defined earlier in the same file.
                if (auto color = ParseSkinColor(attrs.value("value").toString())) {
                    colors_[name] = *color;
                }
                reader.skipCurrentElement();
            } else if (tag == QLatin1String("Default")) {
                defaults_[attrs.value("name").toString()] = attrs.value("value").toString();
                reader.skipCurrentElement();
            } else if (tag == QLatin1String("StyleSheet")) {
                // Several StyleSheet elements are joined in order; readElementText consumes the
                // element, so no skip is needed.
                styleSheet += reader.readElementText();
            } else {
                reader.skipCurrentElement();
            }
        }
    }
    if (reader.hasError()) {
        std::fprintf(stderr, "skin: %ls: line %lld: %s\n", xml, reader.lineNumber(),
                     qPrintable(reader.errorString()));
        return false;
    }
    if (defaultFont) {
        QFont font = QApplication::font();
        font.setFamilies(SkinFontFamilies(defaultFont->family));
        // Only family and size are applied to the application font; bold and underline stay per
        // font id.
        if (defaultFont->pixelSize > 0) font.setPixelSize(defaultFont->pixelSize);
        QApplication::setFont(font);
    } else {
        EnsureDefaultFont();
    }
    // The look refers to the skin's pictures as "skin:icons/..." wherever the skin lies.
    QDir::setSearchPaths(QStringLiteral("skin"),
                         {QString::fromWCharArray(CPaintManagerUI::GetResourcePath().GetData())});
    // An empty sheet leaves any sheet set earlier in place.
    if (!styleSheet.isEmpty()) qApp->setStyleSheet(ExpandColors(styleSheet, colors_));
    return true;
}

void CResourceManager::ResetResourceMap() {
    fonts_.clear();
    colors_.clear();
    defaults_.clear();
}

std::optional<SkinFont> CResourceManager::GetFont(const QString& id) const {
    auto it = fonts_.find(id);
    if (it == fonts_.end()) return std::nullopt;
    return it->second;
}

std::optional<QColor> CResourceManager::GetColor(const QString& name) const {
    auto it = colors_.find(name);
    if (it == colors_.end()) return std::nullopt;
    return it->second;
}

QString CResourceManager::GetDefaultAttributes(const QString& controlClass) const {
    auto it = defaults_.find(controlClass);
    return it == defaults_.end() ? QString() : it->second;
}

QByteArray ReadSkinText(LPCTSTR xmlOrFile) {
    if (!xmlOrFile || !*xmlOrFile) return {};
    QString text = QString::fromWCharArray(xmlOrFile).trimmed();
    // Text that starts with '<' after trimming is treated as XML and returned as UTF-8.
    if (text.startsWith(QLatin1Char('<'))) return text.toUtf8();
    QString path =
        text.startsWith(QLatin1Char('/'))
            ? text
            : QString::fromWCharArray(CPaintManagerUI::GetResourcePath().GetData()) + text;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

std::optional<QColor> ParseSkinColor(const QString& raw) {
    QString text = raw.trimmed();
    // Gives nothing when the name has not been loaded yet.
    if (text.startsWith(QLatin1Char('@')))
        return CResourceManager::GetInstance().GetColor(text.mid(1));
    QString hex;
    if (text.startsWith(QLatin1Char('#')))
        hex = text.mid(1);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hex = text.mid(2);
    else
        return std::nullopt;
    bool ok = false;
    // Example: "#336699" reads 0x336699 and is made opaque by the or; "0x80336699" keeps its alpha
    // byte. Other digit counts, such as "#369", give nothing.
    uint value = hex.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    if (hex.size() == 6) return QColor::fromRgb(value | 0xFF000000u);
    if (hex.size() == 8) return QColor::fromRgba(value);
    return std::nullopt;
}

QString StyleSheetColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

RECT ParseSkinRect(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    int values[4] = {0, 0, 0, 0};
    // Example: "1, 2,x" gives {1,2,0,0}. Missing or unparsable parts are 0, and parts past the
    // fourth are ignored.
    for (int i = 0; i < 4 && i < parts.size(); ++i) values[i] = parts[i].trimmed().toInt();
    return RECT{values[0], values[1], values[2], values[3]};
}

QStringList SkinFontFamilies(const QString& preferred) {
    QStringList families;
    // The preferred family goes first, and the fallbacks follow without duplicates.
    if (!preferred.isEmpty()) families << preferred;
    for (const QString& fallback :
         {kChineseFont, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback"),
          QStringLiteral("Sans Serif")}) {
        if (!families.contains(fallback)) families << fallback;
    }
    return families;
}

void EnsureDefaultFont() {
    QFont font = QApplication::font();
    // Otherwise the families become the fallback list headed by kChineseFont, and size and other
    // settings are kept.
    if (font.families().value(0) == kChineseFont) return;
    font.setFamilies(SkinFontFamilies(kChineseFont));
    QApplication::setFont(font);
}

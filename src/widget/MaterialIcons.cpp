/*
 * Draws icons by name: table() maps names to code points, read from a text resource, and
 * glyphFor() turns a match into a string. fontFamily() separately registers the font that string
 * must be drawn with. Table and family are each worked out once and then kept.
 */
#include "widget/MaterialIcons.h"

#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QSet>

namespace telvora {

Q_LOGGING_CATEGORY(lcIcons, "telvora.icons")

const QHash<QString, char32_t> &MaterialIcons::table()
{
    // The lambda runs once, so if the file cannot be opened the table stays empty for the rest of
    // the run and lookups miss.
    static const QHash<QString, char32_t> names = [] {
        QHash<QString, char32_t> map;
        QFile file(QStringLiteral(":/assets/fonts/MaterialIcons-Regular.codepoints"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qCWarning(lcIcons) << "icon table missing from the resources";
            return map;
        }
        while (!file.atEnd()) {
            const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
            // Exactly one space must part name and code; two in a row give an empty third part and
            // the line is skipped.
            if (parts.size() != 2)
                continue;
            bool ok = false;
            // Codes are hexadecimal: "e5d5" becomes 58837.
            const uint code = parts[1].toUInt(&ok, 16);
            if (ok)
                map.insert(QString::fromLatin1(parts[0]), char32_t(code));
        }
        return map;
    }();
    return names;
}

QString MaterialIcons::fontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/assets/fonts/MaterialIcons-Regular.ttf"));
        // A failed load gives id -1, for which this list is empty.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCWarning(lcIcons) << "icon font missing from the resources";
            return QStringLiteral("Material Icons");
        }
        return families.first();
    }();
    return family;
}

QString MaterialIcons::glyphFor(const QString &name)
{
    const auto it = table().constFind(name);
    if (it == table().cend()) {
        static QSet<QString> reported;
        if (!name.isEmpty() && !reported.contains(name)) {
            reported.insert(name);
            qCWarning(lcIcons) << "no icon named" << name;
        }
        return {};
    }
    const char32_t code = *it;
    return QString::fromUcs4(&code, 1);
}

QString MaterialIcons::glyph(const QString &name) const
{
    return glyphFor(name);
}

bool MaterialIcons::contains(const QString &name) const
{
    return table().contains(name);
}

} // namespace telvora

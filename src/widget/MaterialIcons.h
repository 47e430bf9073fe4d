#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace telvora {

// Names of the bundled Material icons font ("wifi_off", "refresh", ...) to the
// text that draws them in that font. One instance for the program; the table
// is read from the program's resources on first use.
class MaterialIcons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontSource READ fontSource CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;

    // The glyph for an icon name; empty (and logged once per name) when the
    // font has no such icon.
    Q_INVOKABLE QString glyph(const QString &name) const;
    Q_INVOKABLE bool contains(const QString &name) const;

    QString fontSource() const { return QStringLiteral("qrc:/assets/fonts/MaterialIcons-Regular.ttf"); }
    // The family that draws the glyphs; the bundled font is added to the
    // application's fonts on first use.
    static QString fontFamily();

    static QString glyphFor(const QString &name);

private:
    static const QHash<QString, char32_t> &table();
};

} // namespace telvora

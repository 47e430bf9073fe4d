#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// The settings overlay's avatar pictures (the editor's preview and its
// options) are addresses as text; this gives QML the address an image
// element may load for one (displayImageUrl: http or https only, anything
// else nothing), as the singleton `AvatarImage`.
class AvatarImage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QUrl source(const QString &address);
};

} // namespace telvora

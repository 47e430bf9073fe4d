#pragma once

#include <QRegularExpression>
#include <QString>

// Whether a warning line says only that an image could not be fetched (the
// pre-home demo images, with no network in tests): the screens' placeholder
// case, not a QML problem.
inline bool isImageLoadWarning(const QString &line)
{
    static const QRegularExpression imageLoad(QStringLiteral("QML (QQuick)?Image: "));
    return line.contains(imageLoad);
}

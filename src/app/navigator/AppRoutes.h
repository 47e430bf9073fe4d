#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// Where the screens that are opened as routes of the window's navigator live,
// so that every opener names a screen the same way:
//     Navigator.navigator.replaceAll(AppRoutes.sessionGate)
class AppRoutes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A session gate on its own (after a sign-out: no update gate around it).
    Q_PROPERTY(QUrl sessionGate READ sessionGate CONSTANT)

public:
    using QObject::QObject;

    static QUrl sessionGate() { return screen("view/SessionGateView.qml"); }

    // A screen of the program's QML module by its path under src/.
    static QUrl screen(const char *path);
};

} // namespace telvora

#pragma once

#include "support/PrehomeScene.h"

#include "support/Standin.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QQuickWindow>
#include <QSize>
#include <QString>

namespace telvora::test {

// Where a renderer writes the picture `name` at `size`.
inline QString screenFileName(const QString &folder, const QString &name, QSize size)
{
    return QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
}

// Writes what the window shows to `fileName` and names the file; false (and
// a warning) when it could not be written.
inline bool saveWindowPicture(QQuickWindow *window, const QString &fileName)
{
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(fileName)) {
        qWarning("could not write %s", qPrintable(fileName));
        return false;
    }
    qInfo("%s", qPrintable(fileName));
    return true;
}

// The main of a program that renders screens to PNG files: the folder is its
// first argument ("screens" without one), the program's data folder a
// temporary one, the stand-in runs on a free port, and a `Renderer`
// ({standin, folder, size}, with all() and a failure count) draws every
// screen at the two window sizes the program is checked at, or at `sizes`.
inline const QList<QSize> checkedWindowSizes{QSize(1280, 720), QSize(1920, 1080)};
// The checked sizes and the smallest window the program allows.
inline const QList<QSize> checkedWindowSizesWithSmallest{QSize(800, 450), QSize(1280, 720),
                                                         QSize(1920, 1080)};

template<typename Renderer>
int renderScreens(int argc, char **argv, const QList<QSize> &sizes = checkedWindowSizes)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(folder);
    // Sessions signed in here stay out of the user's own data folder.
    const TemporaryDataFolder appData;

    Standin standin;
    if (!standin.isRunning()) {
        qCritical("stand-in did not start: %s", qPrintable(standin.errorString()));
        return 2;
    }
    int failures = 0;
    for (const QSize size : sizes) {
        Renderer renderer{standin, folder, size};
        renderer.all();
        failures += renderer.failures;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace telvora::test

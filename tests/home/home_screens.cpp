// Renders the home in its states to PNG files, at the two window sizes the
// program is checked at, with the stand-in as server.
//
//     home_screens <output folder>

#include "HomeScene.h"

#include "support/Standin.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TelvoraPlugin)

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    QString fileName(const QString &name) const
    {
        return QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
    }
    void grab(test::HomeScene &scene, const QString &name)
    {
        test::waitForQuiet(scene.window(), 250, 10000);
        test::waitForFrame(scene.window());
        const QImage image = scene.window()->grabWindow();
        if (image.isNull() || !image.save(fileName(name))) {
            qWarning("could not write %s", qPrintable(fileName(name)));
            ++failures;
            return;
        }
        qInfo("%s", qPrintable(fileName(name)));
    }

    void loaded()
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        if (!session) {
            ++failures;
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            qWarning("the home did not load");
            ++failures;
            return;
        }
        test::spinUntil([] { return false; }, 1500);
        for (const char *n : {"catalogTitle", "categoryChipAll", "categoryHeader", "catalogTitleRow", "catalogCard"}) {
            QQuickItem *i = scene.find(QString::fromLatin1(n));
            if (i) qInfo() << n << test::QmlScene::sceneRect(i) << i->parentItem()->x();
        }
        grab(scene, QStringLiteral("home-grid"));
    }

    void all() { loaded(); }
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(folder);
    const test::TemporaryDataFolder appData;

    test::Standin standin;
    if (!standin.isRunning()) {
        qCritical("stand-in did not start: %s", qPrintable(standin.errorString()));
        return 2;
    }
    int failures = 0;
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        Renderer renderer{standin, folder, size};
        renderer.all();
        failures += renderer.failures;
    }
    return failures == 0 ? 0 : 1;
}

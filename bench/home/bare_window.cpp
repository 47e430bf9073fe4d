// The home benchmark's reference: a bare Qt Quick window with one Text,
// built from the same Qt as the program, at the size the program's window
// opens at. Reports when its first frame was swapped (milliseconds since the
// bench started the process) and, in the memory mode, its peak RSS a moment
// later. Started by bench_home; see ChildReport.h for what it prints.

#include "ChildReport.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <atomic>

using namespace telvora;

namespace {

bool rssTrail = false;

// A moment of the start-up; in the memory mode with the RSS at it
// ("rss@<milestone>"), like the program's.
void milestone(const QString &what)
{
    bench::reportMilestone(bench::msSinceStart(bench::monotonicNs()), what);
    if (rssTrail) {
        const QByteArray key = "rss@" + what.toUtf8().replace(' ', '_');
        bench::reportValue(key.constData(), QString::number(bench::statusKb("VmRSS")));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool memory = qEnvironmentVariable(bench::modeVariable) == QLatin1String("memory");
    rssTrail = memory;
    milestone(QStringLiteral("main"));
    QGuiApplication app(argc, argv);
    milestone(QStringLiteral("application"));

    QQuickView view;
    view.resize(1280, 720);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nText { text: \"Telvora 2.0\"; font.pixelSize: 24 }\n",
                      QUrl(QStringLiteral("bare.qml")));
    QObject *root = component.create();
    if (!root) {
        bench::reportFailure(component.errorString());
        return 2;
    }
    view.setContent(component.url(), &component, root);

    std::atomic<bool> swapped{false};
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&swapped, &view, memory] {
            if (swapped.exchange(true))
                return;
            milestone(QStringLiteral("first frame"));
            // On to the UI thread, which ends the run: at once, or with the
            // memory figure once a few more frames have had their chance.
            QMetaObject::invokeMethod(
                &view,
                [memory] {
                    if (!memory) {
                        QCoreApplication::quit();
                        return;
                    }
                    QTimer::singleShot(500, [] {
                        bench::reportValue("peakRssKb", QString::number(bench::statusKb("VmHWM")));
                        bench::reportValue("rssKb", QString::number(bench::statusKb("VmRSS")));
                        QCoreApplication::quit();
                    });
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    view.show();
    milestone(QStringLiteral("shown"));
    return app.exec();
}

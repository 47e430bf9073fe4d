#pragma once

#include "support/TitleScene.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/player/NextEpisodeController.h"
#include "controller/player/PlayerCastController.h"
#include "controller/player/PlayerInput.h"
#include "controller/player/PlayerScreenController.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MpvCore.h"
#include "platform/media/MpvPlayerController.h"
#include "platform/media/MpvVideoItem.h"
#include "support/PictureCheck.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

#include <optional>

namespace telvora::test {

// The player's libmpv without a sound device: what the tests and the
// screen renderer play with (the program's own uses the system's audio).
inline platform::MpvPlayerController::Options silentPlayerOptions()
{
    platform::MpvPlayerController::Options options;
    options.extraOptions = {{QByteArrayLiteral("ao"), QByteArrayLiteral("null")}};
    return options;
}

// The program's player services, with a silent player.
inline PlayerScreenController::Services silentPlayerServices()
{
    PlayerScreenController::Services services = PlayerScreenController::Services::real();
    services.createPlayer = [](QObject *parent) -> platform::MediaPlayer * {
        platform::MediaLibrary::initialize(); // once; later calls return at once
        auto *player = new platform::MpvPlayerController(platform::MediaLibrary::api(), silentPlayerOptions(),
                                                         parent);
        player->attachVideoOutput();
        return player;
    };
    return services;
}

// A property of the player's core as text; empty when libmpv has none.
inline QString mpvText(const platform::MpvPlayerController &player, const char *name)
{
    const platform::SharedMpvCore core = player.core();
    char *text = nullptr;
    if (!core || core->api->get_property(core->handle.get(), name, MPV_FORMAT_STRING, &text) < 0)
        return QString();
    const QString value = QString::fromUtf8(text);
    core->api->free(text);
    return value;
}

// Waits until the stand-in has made its sample clips (it starts making them
// when asked); false after `timeoutMs`.
inline bool waitForStandinMedia(const Standin &standin, int timeoutMs = 120000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        const StandinReply reply = standin.send("GET", QStringLiteral("/media/status"));
        if (reply.dados().value(QStringLiteral("ready")).toBool())
            return true;
        QTest::qWait(300);
    }
    return false;
}

// A title's sources as its page lists them, read from the stand-in.
inline QList<CatalogSourceModel> sourcesOf(const AuthSessionModel &session, qint64 itemId)
{
    CatalogService service;
    try {
        return runTask(service.detail(session.accessToken, itemId)).sources;
    } catch (const std::exception &error) {
        qWarning("no detail of %lld: %s", qlonglong(itemId), error.what());
    }
    return {};
}

// The player on top of the navigator, its controller and its video.
inline QQuickItem *topPlayerView(const HomeScene &scene)
{
    Navigator *nav = scene.navigator();
    NavigatorRoute *top = nav ? nav->currentRoute() : nullptr;
    QQuickItem *item = top ? top->item() : nullptr;
    return item && item->objectName() == QLatin1String("playerView") ? item : nullptr;
}
inline PlayerScreenController *topPlayerController(const HomeScene &scene)
{
    QQuickItem *view = topPlayerView(scene);
    return view ? view->findChild<PlayerScreenController *>() : nullptr;
}
inline platform::MpvVideoItem *topPlayerVideo(const HomeScene &scene)
{
    QQuickItem *view = topPlayerView(scene);
    return view ? view->findChild<platform::MpvVideoItem *>(QStringLiteral("playerVideo")) : nullptr;
}

} // namespace telvora::test

#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace telvora {

// Where the screens that are opened as routes of the window's navigator live,
// so that every opener names a screen the same way:
//     Navigator.navigator.replaceAll(AppRoutes.sessionGate)
// and the values their routes complete with.
class AppRoutes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A session gate on its own (after a sign-out: no update gate around it).
    Q_PROPERTY(QUrl sessionGate READ sessionGate CONSTANT)
    // The home of a session (required: session).
    Q_PROPERTY(QUrl home READ home CONSTANT)
    // A title's page (required: session, item); completes with a
    // CatalogDetailResult when it closes itself.
    Q_PROPERTY(QUrl catalogDetail READ catalogDetail CONSTANT)
    // A person's page (required: session, tmdbPersonId, name, profileUrl);
    // completes with none. Its titles open catalogDetail over it.
    Q_PROPERTY(QUrl person READ person CONSTANT)
    // The popular titles (required: session).
    Q_PROPERTY(QUrl popular READ popular CONSTANT)
    // The overlays of the home's profile menu (required: session).
    Q_PROPERTY(QUrl settings READ settings CONSTANT)
    Q_PROPERTY(QUrl trakt READ trakt CONSTANT)
    Q_PROPERTY(QUrl history READ history CONSTANT)
    Q_PROPERTY(QUrl favorites READ favorites CONSTANT)
    // The player of one source (required: item, source); completes with a
    // PlayerResult.
    Q_PROPERTY(QUrl player READ player CONSTANT)

public:
    using QObject::QObject;

    static QUrl sessionGate() { return screen("view/gate/SessionGateView.qml"); }
    static QUrl home() { return screen("view/home/HomeView.qml"); }
    static QUrl catalogDetail() { return screen("view/title/CatalogDetailView.qml"); }
    static QUrl person() { return screen("view/person/PersonDetailView.qml"); }
    static QUrl popular() { return screen("view/discovery/PopularView.qml"); }
    static QUrl settings() { return screen("view/settings/SettingsView.qml"); }
    static QUrl trakt() { return screen("view/trakt/TraktView.qml"); }
    static QUrl history() { return screen("view/account/HistoryView.qml"); }
    static QUrl favorites() { return screen("view/account/FavoritesView.qml"); }
    static QUrl player() { return screen("view/player/PlayerView.qml"); }

    // What the title page's route completes with when it closes itself.
    Q_INVOKABLE static QVariant catalogDetailResult(bool isFavorite);
    // What the player's route completes with: without progress, or with the
    // progress of `positionSeconds` of `durationSeconds`, completed when
    // `completed` (the completion and last-played times are now).
    Q_INVOKABLE static QVariant playerResult();
    Q_INVOKABLE static QVariant playerResult(qint64 positionSeconds, qint64 durationSeconds, bool completed);

    // A screen of the program's QML module by its path under src/.
    static QUrl screen(const char *path);
};

} // namespace telvora

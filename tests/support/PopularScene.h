#pragma once

#include "support/HomeScene.h"

#include "app/navigator/Navigator.h"
#include "controller/discovery/PopularScreenController.h"
#include "support/Standin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>

#include <optional>

namespace telvora::test {

inline const QString popularFile = QStringLiteral("tmdb_discovery_service_v1.php");
inline const QString popularEndpoint = QStringLiteral("player_tmdb_populares");

// The popular screen on top of the navigator, and its controller.
inline QQuickItem *topPopularView(const HomeScene &scene)
{
    Navigator *nav = scene.navigator();
    NavigatorRoute *top = nav ? nav->currentRoute() : nullptr;
    QQuickItem *item = top ? top->item() : nullptr;
    return item && item->objectName() == QLatin1String("popularView") ? item : nullptr;
}
inline PopularScreenController *topPopularController(const HomeScene &scene)
{
    QQuickItem *view = topPopularView(scene);
    return view ? view->findChild<PopularScreenController *>(QStringLiteral("popularScreenController"))
                : nullptr;
}
// Its list (while the shelves show).
inline QQuickItem *topPopularList(const HomeScene &scene)
{
    QQuickItem *view = topPopularView(scene);
    const QList<QQuickItem *> lists = view ? itemsNamed(view, u"popularList") : QList<QQuickItem *>();
    return lists.isEmpty() ? nullptr : lists.first();
}
// Its cards in view, in the order the list holds them.
inline QList<QQuickItem *> popularCards(const HomeScene &scene)
{
    QQuickItem *view = topPopularView(scene);
    QList<QQuickItem *> shown;
    if (!view)
        return shown;
    for (QQuickItem *card : itemsNamed(view, u"popularCard")) {
        if (card->isVisible())
            shown << card;
    }
    return shown;
}

// The stand-in's popular answer for `session`, its shelves cut to `counts`
// (shelf i keeps its first counts[i] titles; the shelves past the list are
// dropped), as a fault that answers with it. None when the stand-in gives
// no answer or a shelf has fewer titles than asked.
inline std::optional<StandinFault> popularShaped(const Standin &standin, const AuthSessionModel &session,
                                                 const QList<int> &counts)
{
    const StandinReply reply = standin.call(popularFile, popularEndpoint, {}, session.accessToken);
    if (!reply.isSuccess()) {
        qWarning("no popular answer: %s", qPrintable(reply.message()));
        return std::nullopt;
    }
    QJsonObject dados = reply.dados();
    const QJsonArray sections = dados.value(QStringLiteral("sections")).toArray();
    QJsonArray shaped;
    for (int i = 0; i < counts.size() && i < sections.size(); ++i) {
        QJsonObject section = sections.at(i).toObject();
        QJsonArray items = section.value(QStringLiteral("items")).toArray();
        if (items.size() < counts.at(i)) {
            qWarning("shelf %d has %lld titles, not %d", i, qlonglong(items.size()), counts.at(i));
            return std::nullopt;
        }
        while (items.size() > counts.at(i))
            items.removeLast();
        section.insert(QStringLiteral("items"), items);
        shaped.append(section);
    }
    dados.insert(QStringLiteral("sections"), shaped);
    QJsonObject envelope = reply.envelope;
    envelope.insert(QStringLiteral("dados"), dados);
    return StandinFault{.file = popularFile,
                        .endpoint = popularEndpoint,
                        .body = QJsonDocument(envelope).toJson(QJsonDocument::Compact)};
}

} // namespace telvora::test

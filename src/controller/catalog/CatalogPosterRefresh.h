#pragma once

#include "core/TaskScope.h"
#include "model/catalog/CatalogItemModel.h"
#include "service/catalog/CatalogService.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace telvora {

class ClockTimer;

// Asks the server for the posters of the titles shown without one: a first
// round firstDelayMs after a page arrived, then every periodMs for at most
// maxPeriodicRounds more, each for the first batchLimit titles still
// missing one. Failures are only logged.
//
// Reads the shown titles through `items` at each round and hands every
// non-empty answer to `found`. Owned by the catalog controller (its QObject
// parent); stop() or the next start() cancels the rounds, dispose() or
// destruction also drops every answer still to come.
class CatalogPosterRefresh : public QObject
{
public:
    static constexpr int firstDelayMs = 2000;
    static constexpr int periodMs = 5000;
    static constexpr int maxPeriodicRounds = 12;
    static constexpr int batchLimit = 100;

    using Items = std::function<QList<CatalogItemModel>()>;
    using Found = std::function<void(const QMap<qint64, QString> &posters)>;

    CatalogPosterRefresh(std::shared_ptr<const CatalogService> service, Items items, Found found,
                         QObject *parent = nullptr);
    ~CatalogPosterRefresh() override;

    // After every page from the server: the count starts again, and the
    // rounds are scheduled when posters are missing.
    void start(QString accessToken);
    // Cancels the rounds; an answer already asked for still arrives.
    void stop();
    void dispose();

    bool isScheduled() const;
    // Periodic ticks so far.
    int attempts() const { return m_attempts; }

    static bool hasMissingPosters(const QList<CatalogItemModel> &items);
    // The ids of titles without a poster, in list order, at most `limit`.
    static QList<qint64> missingPosterIds(const QList<CatalogItemModel> &items, int limit = batchLimit);
    // Gives every title with a non-empty address in `posters` that address,
    // as sent; true when a title changed.
    static bool applyPosters(QList<CatalogItemModel> &items, const QMap<qint64, QString> &posters);

private:
    void _onTimer();
    QCoro::Task<> _refreshMissingPosters(QString accessToken);

    std::shared_ptr<const CatalogService> m_service;
    Items m_items;
    Found m_found;
    ClockTimer *m_timer;
    bool m_periodic = false;
    int m_attempts = 0;
    QString m_accessToken;
    TaskScope m_tasks;
};

} // namespace telvora

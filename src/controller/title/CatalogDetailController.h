#pragma once

#include "controller/catalog/CatalogDetailPayload.h"
#include "controller/catalog/LoadFuture.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/CatalogDetailModel.h"
#include "service/catalog/CatalogService.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;

// The title page's data: loads the title's detail and its similar titles into
// a CatalogDetailPayload and, while the server is still enriching the title,
// reloads it a few times after the delay the server asks for.
//
// loadInitial keeps the token and item id and starts the load; the page shows
// loading, error or content from detailFuture and `payload` (the latest
// payload any load produced); a failed load's Failure stays in detailFuture.
// Created and owned by the title page; dispose (or destruction) stops the
// refresh timer and ends every load, and late answers touch nothing. A load's
// payload is not applied over one that a later load already produced.
class CatalogDetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the title page")
    Q_PROPERTY(telvora::LoadFuture *detailFuture READ detailFuture CONSTANT)
    Q_PROPERTY(bool hasPayload READ hasPayload NOTIFY payloadChanged)
    Q_PROPERTY(telvora::CatalogDetailPayload payload READ payloadOrEmpty NOTIFY payloadChanged)
    Q_PROPERTY(bool isRefreshingOnDemand READ isRefreshingOnDemand NOTIFY isRefreshingOnDemandChanged)

public:
    static constexpr int minRetrySeconds = 4;
    static constexpr int maxRetrySeconds = 20;
    static constexpr int maxOnDemandRefreshes = 3;

    explicit CatalogDetailController(QObject *parent = nullptr);
    explicit CatalogDetailController(std::shared_ptr<const CatalogService> service,
                                     QObject *parent = nullptr);
    ~CatalogDetailController() override;

    void loadInitial(QString accessToken, qint64 itemId);
    Q_INVOKABLE void loadInitial(const telvora::AuthSessionModel &session, qint64 itemId);
    // Called with the enrichment state of the detail the page shows, each
    // time it shows it: schedules one reload after the server's delay
    // (clamped to 4..20 s) unless none is needed, one is already scheduled or
    // maxOnDemandRefreshes have run since loadInitial or retry.
    void scheduleOnDemandRefresh(const std::optional<OnDemandEnrichmentModel> &enrichment);
    Q_INVOKABLE void scheduleOnDemandRefresh(const telvora::CatalogDetailPayload &shown);
    // Loads the shown detail again now, as an enrichment refresh does (a
    // failure leaves the shown data), without counting as one: for a page
    // whose title changed meanwhile elsewhere (episodes played on by the
    // player's autoplay).
    void refresh();
    // A new load of the same title; the refresh count starts again.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void dispose();

    LoadFuture *detailFuture() const { return m_detailFuture; }
    const std::optional<CatalogDetailPayload> &payload() const { return m_payload; }
    bool hasPayload() const { return m_payload.has_value(); }
    CatalogDetailPayload payloadOrEmpty() const { return m_payload.value_or(CatalogDetailPayload()); }
    bool isRefreshingOnDemand() const { return m_refreshesRunning > 0; }
    int refreshAttempts() const { return m_refreshAttempts; }
    bool isRefreshScheduled() const;
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void payloadChanged();
    void isRefreshingOnDemandChanged();
    // Every notification point.
    void changed();

private:
    // The detail and then the similar titles; fails when the detail fails.
    // Ended when the controller was disposed or destroyed meanwhile.
    QCoro::Task<ScopedOutcome<CatalogDetailPayload>> _loadDetail();
    QCoro::Task<> _runLoad(quint64 ticket);
    QCoro::Task<> _runRefresh(bool onDemand);
    void _writePayload(quint64 load, CatalogDetailPayload payload);

    std::shared_ptr<const CatalogService> m_service;
    ClockTimer *m_refreshTimer = nullptr;
    int m_refreshAttempts = 0;
    int m_refreshesRunning = 0;
    bool m_disposed = false;
    QString m_accessToken;
    qint64 m_itemId = 0;
    LoadFuture *m_detailFuture;
    std::optional<CatalogDetailPayload> m_payload;
    // Loads are numbered as they start; the payload keeps the latest load's.
    quint64 m_lastLoad = 0;
    quint64 m_payloadLoad = 0;
    TaskScope m_tasks;
};

} // namespace telvora

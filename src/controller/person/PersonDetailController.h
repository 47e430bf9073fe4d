#pragma once

#include "controller/catalog/LoadFuture.h"
#include "core/TaskScope.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/PersonDetailModel.h"
#include "service/catalog/PersonService.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

// The person page's data. loadInitial keeps the token and the TMDB person id
// and starts the load; the page shows loading, error or content from
// detailFuture (which keeps a failed load's Failure), and retry loads again
// with the same token and id. Created and owned by the person page; its
// destruction ends the loads, and an answer that arrives after a newer load
// began is dropped.
class PersonDetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the person page")
    Q_PROPERTY(telvora::LoadFuture *detailFuture READ detailFuture CONSTANT)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
    // PersonModel, or undefined when the detail has no person.
    Q_PROPERTY(QVariant person READ personValue NOTIFY detailChanged)
    // Maps: remoteUrl, publicUrl, isPrimary.
    Q_PROPERTY(QVariantList images READ imageList NOTIFY detailChanged)
    // Maps: item (CatalogItemModel), role, job, characterName.
    Q_PROPERTY(QVariantList credits READ creditList NOTIFY detailChanged)
    // Maps: mediaType, title, posterUrl, releaseYear, rating, role, job, character.
    Q_PROPERTY(QVariantList tmdbCredits READ tmdbCreditList NOTIFY detailChanged)
    Q_PROPERTY(bool queued READ queued NOTIFY detailChanged)

public:
    explicit PersonDetailController(QObject *parent = nullptr);
    explicit PersonDetailController(std::shared_ptr<const PersonService> service, QObject *parent = nullptr);
    ~PersonDetailController() override;

    void loadInitial(QString accessToken, qint64 tmdbPersonId);
    Q_INVOKABLE void loadInitial(const telvora::AuthSessionModel &session, qint64 tmdbPersonId);
    // A new load with the token and id of loadInitial.
    Q_INVOKABLE void retry();

    LoadFuture *detailFuture() const { return m_detailFuture; }
    // The last successfully loaded detail.
    const std::optional<PersonDetailModel> &detail() const { return m_detail; }
    bool hasDetail() const { return m_detail.has_value(); }
    qint64 tmdbPersonId() const { return m_tmdbPersonId; }

    QVariant personValue() const;
    QVariantList imageList() const;
    QVariantList creditList() const;
    QVariantList tmdbCreditList() const;
    bool queued() const { return m_detail && m_detail->queued; }

Q_SIGNALS:
    void detailChanged();
    // Every notification point.
    void changed();

private:
    QCoro::Task<> _loadDetail(quint64 ticket);

    std::shared_ptr<const PersonService> m_service;
    QString m_accessToken;
    qint64 m_tmdbPersonId = 0;
    LoadFuture *m_detailFuture;
    std::optional<PersonDetailModel> m_detail;
    TaskScope m_tasks;
};

} // namespace telvora

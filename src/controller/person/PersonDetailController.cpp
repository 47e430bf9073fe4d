/*
 * Loads one person's detail and turns it into variants that QML can read. loadInitial() and
 * retry() both take a ticket from m_detailFuture and start _loadDetail with it, so only the answer
 * to the newest load is kept. The loaded detail stays in m_detail until another load succeeds, and
 * the getters return empty values before the first one.
 */
#include "controller/person/PersonDetailController.h"

#include "model/catalog/OptionalVariant.h"

#include <QVariantMap>

#include <utility>

namespace telvora {

PersonDetailController::PersonDetailController(QObject *parent)
    : PersonDetailController(std::make_shared<PersonService>(), parent)
{
}

PersonDetailController::PersonDetailController(std::shared_ptr<const PersonService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_detailFuture(new LoadFuture(this))
{
}

PersonDetailController::~PersonDetailController()
{
    // Ends the running requests while the members they would write to still exist.
    m_tasks.end();
}

void PersonDetailController::loadInitial(QString accessToken, qint64 tmdbPersonId)
{
    m_accessToken = std::move(accessToken);
    m_tmdbPersonId = tmdbPersonId;
    m_tasks.start(_loadDetail(m_detailFuture->begin()));
}

void PersonDetailController::loadInitial(const AuthSessionModel &session, qint64 tmdbPersonId)
{
    loadInitial(session.accessToken, tmdbPersonId);
}

void PersonDetailController::retry()
{
    // Uses the token and person id of the last loadInitial(); the new ticket outdates any load
    // still on its way.
    m_tasks.start(_loadDetail(m_detailFuture->begin()));
    Q_EMIT changed();
}

QCoro::Task<> PersonDetailController::_loadDetail(quint64 ticket)
{
    // Service, token and id are copied before the wait, so a later loadInitial() cannot change a
    // request under way.
    const std::shared_ptr<const PersonService> service = m_service;
    const QString accessToken = m_accessToken;
    const qint64 personId = m_tmdbPersonId;
    auto detail = co_await m_tasks.attempt(service->detail(accessToken, personId));
    // If retry() runs while a first load is waiting, that load's ticket is no longer current and
    // its answer is dropped, failures included.
    if (detail.ended() || !m_detailFuture->isCurrent(ticket))
        co_return;
    if (!detail) {
        // m_detail is not cleared, so a failed retry leaves the earlier detail readable.
        m_detailFuture->fail(ticket, detail.failure());
        co_return;
    }
    // Stored and announced before the ticket completes, so whoever reacts to the completion finds
    // the new data in place.
    m_detail = std::move(*detail);
    Q_EMIT detailChanged();
    m_detailFuture->complete(ticket);
}

QVariant PersonDetailController::personValue() const
{
    // A detail can arrive without a person; the image and credit lists are still served then.
    if (!m_detail || !m_detail->person)
        return QVariant();
    return QVariant::fromValue(*m_detail->person);
}

QVariantList PersonDetailController::imageList() const
{
    QVariantList list;
    if (!m_detail)
        return list;
    // Missing addresses become empty strings, so QML can test them as plain text.
    for (const PersonImageModel &image : m_detail->images) {
        list.append(QVariantMap{
            {QStringLiteral("remoteUrl"), image.remoteUrl.value_or(QString())},
            {QStringLiteral("publicUrl"), image.publicUrl.value_or(QString())},
            {QStringLiteral("isPrimary"), image.isPrimary},
        });
    }
    return list;
}

QVariantList PersonDetailController::creditList() const
{
    QVariantList list;
    if (!m_detail)
        return list;
    for (const PersonCatalogCreditModel &credit : m_detail->credits) {
        list.append(QVariantMap{
            {QStringLiteral("item"), QVariant::fromValue(credit.item)},
            {QStringLiteral("role"), credit.role},
            {QStringLiteral("job"), credit.job.value_or(QString())},
            {QStringLiteral("characterName"), credit.characterName.value_or(QString())},
        });
    }
    return list;
}

QVariantList PersonDetailController::tmdbCreditList() const
{
    QVariantList list;
    if (!m_detail)
        return list;
    for (const PersonTmdbCreditModel &credit : m_detail->tmdbCredits) {
        list.append(QVariantMap{
            {QStringLiteral("mediaType"), credit.mediaType},
            {QStringLiteral("title"), credit.title},
            {QStringLiteral("posterUrl"), credit.posterUrl.value_or(QString())},
            {QStringLiteral("releaseYear"), optionalVariant(credit.releaseYear)},
            {QStringLiteral("rating"), optionalVariant(credit.rating)},
            {QStringLiteral("role"), credit.role},
            {QStringLiteral("job"), credit.job.value_or(QString())},
            {QStringLiteral("character"), credit.character.value_or(QString())},
        });
    }
    return list;
}

} // namespace telvora

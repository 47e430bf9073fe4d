/*
 * Turns the inputs a page sets into a single load, and the load's outcome into a display state, a
 * content value and two card lists. The setters only store; start() passes the token and the
 * person id to the owned PersonDetailController, whose signals lead to _rebuild. That method
 * derives state and content afresh from the current detail and future, and announces what differs
 * from before. Session and person id must be set before start(), because a later change is stored
 * but starts no load.
 */
#include "controller/person/PersonDetailScreenController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/person/PersonPageRules.h"
#include "model/catalog/OptionalVariant.h"

#include <QLoggingCategory>
#include <QVariantMap>

#include <utility>

namespace telvora {

Q_LOGGING_CATEGORY(lcPersonScreen, "telvora.person")

namespace {

// creditRow fills its maps under these same seven names, so a role renamed here must be renamed
// there too.
const QList<QByteArray> creditRoles{"key", "imageUrl", "title", "roleText", "extra", "rating", "tappable"};

// Builds a card that has a value for each role: an absent or unloadable image and an absent rating
// become empty strings, so QML gets no undefined values. A rating of 7.86 arrives as the text
// "7.9".
QVariantMap creditRow(const QString &key, const std::optional<QString> &image, const QString &title,
                      const QString &roleText, const QString &extra, const std::optional<double> &rating,
                      bool tappable)
{
    return QVariantMap{
        {QStringLiteral("key"), key},
        {QStringLiteral("imageUrl"), person_page::loadableImageUrl(image).value_or(QString())},
        {QStringLiteral("title"), title},
        {QStringLiteral("roleText"), roleText},
        {QStringLiteral("extra"), extra},
        {QStringLiteral("rating"), person_page::ratingText(rating)},
        {QStringLiteral("tappable"), tappable},
    };
}

} // namespace

PersonDetailScreenController::PersonDetailScreenController(QObject *parent)
    : PersonDetailScreenController(std::make_shared<PersonService>(), parent)
{
}

// The controller and both row models are children of this object, so Qt deletes them with it and
// the destructor has nothing to release.
PersonDetailScreenController::PersonDetailScreenController(std::shared_ptr<const PersonService> service,
                                                           QObject *parent)
    : QObject(parent)
    , m_detail(new PersonDetailController(std::move(service), this))
    , m_localCredits(new DetailRowModel(creditRoles, "key", this))
    , m_tmdbCredits(new DetailRowModel(creditRoles, "key", this))
{
    // One load can reach _rebuild through several of these signals. Repeated runs are harmless
    // because state and content are compared before they are announced.
    connect(m_detail, &PersonDetailController::detailChanged, this, &PersonDetailScreenController::_rebuild);
    connect(m_detail, &PersonDetailController::changed, this, &PersonDetailScreenController::_rebuild);
    connect(m_detail->detailFuture(), &LoadFuture::statusChanged, this,
            &PersonDetailScreenController::_rebuild);
}

PersonDetailScreenController::~PersonDetailScreenController() = default;

// --- inputs -----------------------------------------------------------------

void PersonDetailScreenController::setSession(const AuthSessionModel &session)
{
    // There is no comparison with the earlier session, so setting an equal one still emits.
    // Nothing is rebuilt or loaded from here.
    m_session = session;
    Q_EMIT inputsChanged();
}

QVariant PersonDetailScreenController::sessionValue() const
{
    return optionalVariant(m_session);
}

void PersonDetailScreenController::setSessionValue(const QVariant &session)
{
    // A variant without a session leaves the earlier session in place; it does not clear it.
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
    else
        qCWarning(lcPersonScreen) << "a person page needs a session; ignored";
}

void PersonDetailScreenController::setTmdbPersonId(qint64 id)
{
    if (m_tmdbPersonId == id)
        return;
    // The id is read when start() runs, so no rebuild is needed here.
    m_tmdbPersonId = id;
    Q_EMIT inputsChanged();
}

void PersonDetailScreenController::setFallbackName(const QString &name)
{
    if (m_fallbackName == name)
        return;
    // A rebuild is needed because a loaded record without a person shows this name, and the name
    // may arrive after the record.
    m_fallbackName = name;
    Q_EMIT inputsChanged();
    _rebuild();
}

QVariant PersonDetailScreenController::fallbackProfileUrlValue() const
{
    return optionalVariant(m_fallbackProfileUrl);
}

void PersonDetailScreenController::setFallbackProfileUrlValue(const QVariant &url)
{
    // Undefined, null and empty text all become nullopt, so the comparison below treats them as
    // the same value: going from undefined to "" emits nothing.
    const std::optional<QString> value = url.isValid() && !url.isNull() && !url.toString().isEmpty()
        ? std::optional<QString>(url.toString())
        : std::nullopt;
    if (m_fallbackProfileUrl == value)
        return;
    m_fallbackProfileUrl = value;
    Q_EMIT inputsChanged();
    _rebuild();
}

void PersonDetailScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    // Held as a QPointer, which turns null when the navigator is destroyed; openLocalCredit tests
    // for that.
    m_navigator = navigator;
    Q_EMIT inputsChanged();
}

void PersonDetailScreenController::setRoute(NavigatorRoute *route)
{
    if (m_route == route)
        return;
    m_route = route;
    Q_EMIT inputsChanged();
}

// --- load -------------------------------------------------------------------

void PersonDetailScreenController::start()
{
    if (m_started)
        return;
    // Set before the session check, so a start without a session also uses up the one start. It
    // must also precede _rebuild, which would otherwise keep the state at Loading.
    m_started = true;
    if (!m_session) {
        qCWarning(lcPersonScreen) << "a person page started without its session";
        _rebuild();
        return;
    }
    m_detail->loadInitial(m_session->accessToken, m_tmdbPersonId);
    // m_started has no signal of its own, so the state is derived again here whatever the load has
    // announced so far.
    _rebuild();
}

void PersonDetailScreenController::retry()
{
    // The inner retry reuses the token and id given to loadInitial, not the values now held here.
    // Its outcome comes back through the connected signals.
    if (!m_session)
        return;
    m_detail->retry();
}

QString PersonDetailScreenController::errorMessage() const
{
    return m_displayState == ConnectionFailed ? m_detail->detailFuture()->errorMessage() : QString();
}

QString PersonDetailScreenController::loadingImageUrl() const
{
    return person_page::loadableImageUrl(m_fallbackProfileUrl).value_or(QString());
}

void PersonDetailScreenController::_rebuild()
{
    const std::optional<PersonDetailModel> &detail = m_detail->detail();
    const LoadFuture *future = m_detail->detailFuture();
    // The order matters. A detail wins over the future, so a page that has loaded once stays
    // Loaded while a retry runs or after it fails. Before start() the state is Loading; after it,
    // a future neither pending nor failed with no detail gives Failed.
    const DisplayState state = detail       ? Loaded
        : future->isFailed()                ? ConnectionFailed
        : future->isPending() || !m_started ? Loading
                                            : Failed;
    // Without a detail, the content and rows of the last pass stay as they are.
    if (detail) {
        Content content;
        content.name = person_page::shownName(*detail, m_fallbackName);
        content.imageUrl = person_page::shownImage(*detail, m_fallbackProfileUrl).value_or(QString());
        const std::optional<PersonModel> &person = detail->person;
        content.departmentLabel = person_page::departmentLabel(person ? person->knownForDepartment
                                                                      : std::nullopt);
        content.alsoKnownAs = person ? person_page::alsoKnownAsLine(person->alsoKnownAs) : QString();
        for (const person_page::MetaPill &pill : person_page::metaPills(person, detail->queued)) {
            content.metaPills.append(QVariantMap{{QStringLiteral("icon"), pill.icon},
                                                 {QStringLiteral("text"), pill.text},
                                                 {QStringLiteral("tooltip"), pill.tooltip}});
        }
        content.biography = person_page::biography(person, detail->queued);
        content.queued = detail->queued;
        content.tmdbEmptyText = person_page::tmdbEmptyText(detail->queued);

        QList<QVariantMap> local;
        for (int i = 0; i < detail->credits.size(); ++i) {
            const PersonCatalogCreditModel &credit = detail->credits.at(i);
            // The index keeps keys distinct when a title is credited twice: id 42 at positions 0
            // and 3 gives "0:42" and "3:42".
            local.append(creditRow(QStringLiteral("%1:%2").arg(i).arg(credit.item.id), credit.item.posterUrl,
                                   credit.item.title,
                                   person_page::creditRoleText(credit.characterName, credit.job, credit.role),
                                   person_page::localCreditExtra(credit.item), credit.item.tmdbRating, true));
        }
        QList<QVariantMap> tmdb;
        for (int i = 0; i < detail->tmdbCredits.size(); ++i) {
            const PersonTmdbCreditModel &credit = detail->tmdbCredits.at(i);
            // These cards are keyed by index and title, and are not tappable because
            // openLocalCredit serves the library credits alone.
            tmdb.append(creditRow(QStringLiteral("%1:%2").arg(i).arg(credit.title), credit.posterUrl,
                                  credit.title,
                                  person_page::creditRoleText(credit.character, credit.job, credit.role),
                                  person_page::tmdbCreditExtra(credit), credit.rating, false));
        }
        // The rows are replaced before contentChanged goes out, so its listeners already find the
        // matching cards.
        m_localCredits->setRows(local);
        m_tmdbCredits->setRows(tmdb);
        if (!(content == m_content)) {
            m_content = std::move(content);
            Q_EMIT contentChanged();
        }
    }
    // The state comes last, so a view that switches to Loaded finds name, picture and rows filled
    // in.
    if (state != m_displayState) {
        m_displayState = state;
        Q_EMIT displayStateChanged();
    }
}

// --- navigation -------------------------------------------------------------

void PersonDetailScreenController::openLocalCredit(int row)
{
    // The row indexes detail->credits directly, which works because _rebuild adds one card per
    // credit in the same order. A negative row or one past the end is ignored.
    const std::optional<PersonDetailModel> &detail = m_detail->detail();
    if (!detail || row < 0 || row >= detail->credits.size() || !m_session)
        return;
    if (!m_navigator || !m_route || m_navigator->currentRoute() != m_route) {
        // Another screen is over the page already (a title page still opening).
        return;
    }
    // fromValue copies the session and the item into the arguments, so the new page does not
    // depend on this record staying loaded.
    m_navigator->push(AppRoutes::catalogDetail(),
                      {{QStringLiteral("session"), QVariant::fromValue(*m_session)},
                       {QStringLiteral("item"), QVariant::fromValue(detail->credits.at(row).item)}},
                      RouteOptions{});
}

} // namespace telvora

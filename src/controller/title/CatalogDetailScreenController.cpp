/*
 * Turns the loaded catalog detail, the user's choices and the answers of the backend into what the
 * title page shows. After the session and item are set, start() loads the detail; signals of the
 * detail controller arrive in _onDetailChanged, which binds a new detail and sets the display
 * state, and signals of the selection controller go straight to _rebuild. _rebuild derives the
 * hero and the rows in one pass from shared members such as m_boundDetail, m_favorite and
 * m_chosenEpisode, so an action changes those and lets it run. Requests run as coroutines in
 * m_tasks, and after an await they test ended() before touching a member, because the controller
 * may be going away.
 */
#include "controller/title/CatalogDetailScreenController.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/person/PersonPageRules.h"
#include "controller/title/DetailPageContent.h"
#include "controller/title/DetailPageRules.h"
#include "controller/title/EpisodeRules.h"
#include "model/catalog/CatalogDetailResult.h"
#include "model/catalog/OptionalVariant.h"
#include "model/player/PlayerResult.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace telvora {

Q_LOGGING_CATEGORY(lcDetailScreen, "telvora.title")

namespace {

// Role names are read back as strings further down: selectSourceTile asks for "label" and
// "sourceId". A role renamed here has to be renamed there too, since the compiler cannot see the
// link.
const QList<QByteArray> sourceTileRoles{"key",      "sourceId", "label",   "title",
                                        "subtitle", "selected", "watched", "showDetails"};
const QList<QByteArray> seasonRoles{"seasonNumber", "name",    "posterUrl", "episodeCount",
                                    "selected",     "watched", "busy"};
const QList<QByteArray> personRoles{"key", "name", "roleText", "imageUrl", "tappable"};
// openSimilar reads "itemId" back from a row to find the tapped title in the payload.
const QList<QByteArray> similarRoles{"itemId", "title", "line", "posterUrl"};
// What a placeholder card of each carousel holds.
const QVariantMap personPlaceholder{{QStringLiteral("key"), QString()},
                                    {QStringLiteral("name"), QString()},
                                    {QStringLiteral("roleText"), QString()},
                                    {QStringLiteral("imageUrl"), QString()},
                                    {QStringLiteral("tappable"), false}};
// Has one entry for each name in similarRoles, so a placeholder card answers the same roles as a
// real one.
const QVariantMap similarPlaceholder{{QStringLiteral("itemId"), qint64(0)},
                                     {QStringLiteral("title"), QString()},
                                     {QStringLiteral("line"), QString()},
                                     {QStringLiteral("posterUrl"), QString()}};
const QList<QByteArray> episodeRoles{"sourceId", "label",  "subtitle", "imageUrl", "progress",
                                     "selected", "rating", "watched",  "busy"};

// Makes an absent text an empty string, so QML gets a string in both cases.
QString textOf(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

} // namespace

CatalogDetailScreenController::Services CatalogDetailScreenController::Services::real()
{
    return Services{std::make_shared<CatalogService>(), std::make_shared<PlaybackService>(),
                    std::make_shared<FavoriteService>()};
}

CatalogDetailScreenController::CatalogDetailScreenController(QObject *parent)
    : CatalogDetailScreenController(Services::real(), parent)
{
}

// Members are built in the order the header declares them, not the order written here. m_services
// has to stay declared before m_detail, which takes the catalog from it, and m_people and
// m_similar before the card models that wrap them.
CatalogDetailScreenController::CatalogDetailScreenController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_detail(new CatalogDetailController(m_services.catalog, this))
    , m_selection(new CatalogDetailSelectionController(this))
    , m_sourceTiles(new DetailRowModel(sourceTileRoles, "key", this))
    , m_seasons(new DetailRowModel(seasonRoles, "seasonNumber", this))
    , m_episodes(new DetailRowModel(episodeRoles, "sourceId", this))
    , m_people(new DetailRowModel(personRoles, "key", this))
    , m_similar(new DetailRowModel(similarRoles, "itemId", this))
    , m_peopleCards(new CarouselRowModel(m_people, personPlaceholder, carouselPlaceholderCount, this))
    , m_similarCards(new CarouselRowModel(m_similar, similarPlaceholder, carouselPlaceholderCount, this))
{
    // Three signals share one handler, and a single load may fire several of them. That is why
    // _onDetailChanged compares with the stored state before it binds or emits anything.
    connect(m_detail, &CatalogDetailController::changed, this,
            &CatalogDetailScreenController::_onDetailChanged);
    connect(m_detail->detailFuture(), &LoadFuture::statusChanged, this,
            &CatalogDetailScreenController::_onDetailChanged);
    // The similar titles come in after the detail, with no other notification.
    connect(m_detail, &CatalogDetailController::payloadChanged, this,
            &CatalogDetailScreenController::_onDetailChanged);
    // Selection changes skip _onDetailChanged: the detail is still the same, and binding it again
    // would undo the choice just made.
    connect(m_selection, &CatalogDetailSelectionController::changed, this,
            &CatalogDetailScreenController::_rebuild);
}

CatalogDetailScreenController::~CatalogDetailScreenController()
{
    // The tasks end first, so a coroutine waiting on an answer finds ended() and returns without
    // using members that are about to be destroyed.
    m_tasks.end();
    m_detail->dispose();
}

// --- inputs -----------------------------------------------------------------

void CatalogDetailScreenController::setSession(const AuthSessionModel &session)
{
    // Setting a session loads nothing. start() hands its token to the detail controller, while the
    // favorite and watched requests read the token anew through _accessToken.
    m_session = session;
    Q_EMIT sessionChanged();
}

QVariant CatalogDetailScreenController::sessionValue() const
{
    return optionalVariant(m_session);
}

void CatalogDetailScreenController::setSessionValue(const QVariant &session)
{
    // A value of another type leaves the previous session in place; it does not clear it.
    if (const auto value = variantValue<AuthSessionModel>(session))
        setSession(*value);
    else
        qCWarning(lcDetailScreen) << "a title page needs a session; ignored";
}

void CatalogDetailScreenController::setItem(const CatalogItemModel &item)
{
    // Used for the skeleton picture and for the id that start() loads. Once a detail is bound, the
    // page's item comes from m_boundDetail instead.
    m_item = item;
    Q_EMIT itemChanged();
}

QVariant CatalogDetailScreenController::itemValue() const
{
    return optionalVariant(m_item);
}

void CatalogDetailScreenController::setItemValue(const QVariant &item)
{
    if (const auto value = variantValue<CatalogItemModel>(item))
        setItem(*value);
    else
        qCWarning(lcDetailScreen) << "a title page needs a catalog item; ignored";
}

void CatalogDetailScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void CatalogDetailScreenController::setRoute(NavigatorRoute *route)
{
    if (m_route == route)
        return;
    m_route = route;
    // The navigator and the route share this signal, so a binding to either is read again when one
    // of them changes.
    Q_EMIT navigatorChanged();
}

void CatalogDetailScreenController::start()
{
    // Both inputs must be set before start(), in either order. Without one of them nothing is
    // loaded and the page stays in its Loading state.
    if (!m_session || !m_item) {
        qCWarning(lcDetailScreen) << "a title page started without its session or item";
        return;
    }
    m_detail->loadInitial(m_session->accessToken, m_item->id);
    // Reads the state once directly, so the page does not depend on loadInitial having sent a
    // signal by now.
    _onDetailChanged();
}

void CatalogDetailScreenController::retry()
{
    m_detail->retry();
}

// --- display state ----------------------------------------------------------

CatalogDetailScreenController::DisplayState CatalogDetailScreenController::displayState() const
{
    return m_displayState;
}

QString CatalogDetailScreenController::errorMessage() const
{
    return m_displayState == Failed ? m_detail->detailFuture()->errorMessage() : QString();
}

QString CatalogDetailScreenController::skeletonImageUrl() const
{
    if (!m_item)
        return {};
    // An empty backdrop string counts as none. With neither picture the result is an empty string.
    if (m_item->backdropUrl && !m_item->backdropUrl->isEmpty())
        return *m_item->backdropUrl;
    return textOf(m_item->posterUrl);
}

bool CatalogDetailScreenController::refreshing() const
{
    return m_refreshing;
}

void CatalogDetailScreenController::_onDetailChanged()
{
    const std::optional<CatalogDetailPayload> &payload = m_detail->payload();
    // The comparison is by value. An equal detail, as when just the similar titles were added,
    // skips this block, so the user's group and source, the watched marks set here and a toggled
    // favorite survive.
    if (payload && (!m_boundDetail || !(*m_boundDetail == payload->detail))) {
        // A new detail (the first, or a completed refresh) chooses the group
        // and the movie source afresh and takes its favorite flag; the chosen
        // episode and the rows' position stay.
        m_boundDetail = payload->detail;
        // m_boundDetail is set before this call because a changed signal from the selection runs
        // _rebuild, which reads it. The favorite flag is taken afterwards, and the _rebuild at the
        // end of this method brings it to the page.
        m_selection->bindDetail(payload->detail);
        m_favorite = payload->detail.item.isFavorite;
    }
    if (payload)
        m_detail->scheduleOnDemandRefresh(payload->detail.onDemand);

    // A payload wins over a failed future: while there is one to show, a failed load does not
    // replace the page with the error view.
    const DisplayState state = payload ? Loaded : m_detail->detailFuture()->isFailed() ? Failed : Loading;
    if (state != m_displayState) {
        m_displayState = state;
        Q_EMIT displayStateChanged();
    }
    if (m_refreshing != m_detail->isRefreshingOnDemand()) {
        m_refreshing = m_detail->isRefreshingOnDemand();
        Q_EMIT refreshingChanged();
    }
    _rebuild();
}

// --- derived values ---------------------------------------------------------

bool CatalogDetailScreenController::_isSeries() const
{
    // False until a detail is bound. A true answer therefore also proves that m_boundDetail can be
    // dereferenced, which toggleSeasonWatched relies on.
    return m_boundDetail && m_boundDetail->item.contentType == QLatin1String("series");
}

QString CatalogDetailScreenController::_accessToken() const
{
    return m_session ? m_session->accessToken : QString();
}

std::optional<CatalogItemModel> CatalogDetailScreenController::shownItem() const
{
    if (!m_boundDetail)
        return std::nullopt;
    // The flag is put on a copy. m_boundDetail has to stay as it was received, or the equality
    // test in _onDetailChanged would take the next notification for a new detail and reset the
    // choices.
    CatalogItemModel item = m_boundDetail->item;
    item.isFavorite = m_favorite;
    return item;
}

QList<CatalogSourceModel> CatalogDetailScreenController::currentEpisodes() const
{
    // The empty list for other kinds of title also makes the row checks in tapEpisode and
    // toggleEpisodeWatched reject every row there.
    if (!_isSeries())
        return {};
    return episode_rules::episodesForSelectedSource(m_selection->sources(),
                                                    m_selection->selectedSourceLabel());
}

CatalogDetailScreenController::Panel CatalogDetailScreenController::panel() const
{
    switch (m_hero.panel) {
    case detail_page::PanelKind::series: return SeriesPanel;
    case detail_page::PanelKind::live: return LivePanel;
    case detail_page::PanelKind::movie: break;
    }
    return MoviePanel;
}

QVariant CatalogDetailScreenController::shownSourceValue() const
{
    return optionalVariant(m_hero.shownSource);
}

QVariant CatalogDetailScreenController::result() const
{
    // Carries the page's own flag, so the opener learns of a favorite toggled here without loading
    // the item again.
    return QVariant::fromValue(CatalogDetailResult{m_favorite});
}

void CatalogDetailScreenController::_rebuild()
{
    // A call that arrives while a rebuild runs, for instance from a slot reacting to a row change
    // or to heroChanged, is dropped and not queued.
    if (!m_boundDetail || m_rebuilding)
        return;
    m_rebuilding = true;
    detail_page::PageInputs inputs;
    inputs.detail = *m_boundDetail;
    inputs.sources = m_selection->sources();
    inputs.selectedSourceLabel = m_selection->selectedSourceLabel();
    inputs.selectedMovieSourceId = m_selection->selectedMovieSourceId();
    inputs.chosenEpisode = m_chosenEpisode;
    // The favorite property reads m_favorite but is announced by heroChanged. A toggle reaches QML
    // only if this input makes the derived hero differ.
    inputs.favorite = m_favorite;
    inputs.busySeasons = m_busySeasons;
    inputs.busyEpisodes = m_busyEpisodes;
    // The similar titles come after the detail, in the payload of the same
    // detail.
    const std::optional<CatalogDetailPayload> &payload = m_detail->payload();
    // Similar titles are passed on only when the payload belongs to the bound detail, so titles of
    // a newer detail are not mixed with the older page.
    if (payload && payload->detail == *m_boundDetail)
        inputs.similar = payload->similar;
    detail_page::PageContent page = detail_page::derivePage(inputs);

    // The models repaint only the rows whose values changed; the view hears
    // of the hero once the rows agree with it.
    const bool heroDiffers = !(page.hero == m_hero);
    if (heroDiffers)
        m_hero = std::move(page.hero);
    m_sourceTiles->setRows(page.sourceTiles);
    m_seasons->setRows(page.seasons);
    m_episodes->setRows(page.episodes);
    // Stored next to the rows made from the same page, because openPerson uses a card's row number
    // as an index into this list.
    m_castPeople = std::move(page.castPeople);
    m_people->setRows(page.people);
    m_similar->setRows(page.similar);
    if (heroDiffers)
        Q_EMIT heroChanged();
    m_rebuilding = false;
    // Comes after the rows are set and the guard is lifted, so a scroll request refers to rows the
    // models already hold.
    _scheduleInitialSeriesPosition();
}

Navigator *CatalogDetailScreenController::_navigatorOnTop() const
{
    // Null tells the caller to ignore the tap. Once another page is on top of this one, a second
    // tap on a card finds a different current route and opens nothing. The pointers are QPointers,
    // so a destroyed navigator or route also ends here.
    if (!m_navigator || !m_route || m_navigator->currentRoute() != m_route)
        return nullptr;
    return m_navigator;
}

void CatalogDetailScreenController::openPerson(int row)
{
    if (row < 0 || row >= m_castPeople.size() || !m_session)
        return;
    const ContentContributorModel &person = m_castPeople.at(row);
    Navigator *navigator = _navigatorOnTop();
    // This test has to come before the push: entityTmdbId is dereferenced below on the strength of
    // its answer.
    if (!person_page::opensPersonPage(person) || !navigator)
        return;
    // Nobody waits for the person page: it completes with none.
    navigator->push(AppRoutes::person(),
                    {{QStringLiteral("session"), QVariant::fromValue(*m_session)},
                     {QStringLiteral("tmdbPersonId"), *person.entityTmdbId},
                     {QStringLiteral("name"), person.name},
                     {QStringLiteral("profileUrl"), optionalVariant(person.profileUrl)}},
                    RouteOptions{});
}

void CatalogDetailScreenController::openSimilar(int row)
{
    const std::optional<CatalogDetailPayload> &payload = m_detail->payload();
    if (!payload || row < 0 || row >= m_similar->count() || !m_session)
        return;
    // The card's title, as the row shows it.
    const qint64 itemId = m_similar->value(row, QStringLiteral("itemId")).toLongLong();
    // Searches by id and not by row number, since the payload's list need not match the rows now
    // shown. An id that is no longer in the payload does nothing.
    const auto found = std::find_if(payload->similar.cbegin(), payload->similar.cend(),
                                    [itemId](const CatalogItemModel &item) { return item.id == itemId; });
    Navigator *navigator = _navigatorOnTop();
    if (found == payload->similar.cend() || !navigator)
        return;
    navigator->replaceCurrent(AppRoutes::catalogDetail(),
                              {{QStringLiteral("session"), QVariant::fromValue(*m_session)},
                               {QStringLiteral("item"), QVariant::fromValue(*found)}},
                              RouteOptions{});
}

// --- series rows ------------------------------------------------------------

void CatalogDetailScreenController::_scheduleInitialSeriesPosition()
{
    // Scrolls once per shown source. If source 7 is shown and a rebuild only changes its watched
    // mark, the ids match and the rows stay where the user left them; when source 9 takes its
    // place, the rows follow once.
    if (!_isSeries() || !m_hero.shownSource || m_positionedSourceId == m_hero.shownSource->id)
        return;
    // Recorded before the request goes out, so a rebuild set off by a listener does not ask for
    // the same scroll again.
    m_positionedSourceId = m_hero.shownSource->id;
    _requestScrollTo(*m_hero.shownSource, detail_page::followScrollMs, true);
}

void CatalogDetailScreenController::_requestScrollTo(const CatalogSourceModel &source, int durationMs,
                                                     bool seasons)
{
    // An offset of -1 leaves that row alone. It stays so when the caller excludes the seasons, or
    // when the source has no season number or one that is not in the detail.
    double seasonOffset = -1;
    if (seasons && source.seasonNumber && m_boundDetail) {
        const QList<SeasonDetailModel> &list = m_boundDetail->seasons;
        const auto found = std::find_if(list.cbegin(), list.cend(), [&](const SeasonDetailModel &season) {
            return season.seasonNumber == *source.seasonNumber;
        });
        if (found != list.cend())
            seasonOffset = double(found - list.cbegin()) * detail_page::seasonStep;
    }
    // The index is negative when the source is not in the selected group's row, which then stays
    // put. If the season row has no target either, no signal is sent.
    const int episodeIndex = episode_rules::indexOfEpisode(currentEpisodes(), source);
    const double episodeOffset = episodeIndex >= 0 ? double(episodeIndex) * detail_page::episodeStep : -1;
    if (seasonOffset >= 0 || episodeOffset >= 0)
        Q_EMIT rowsScrollRequested(seasonOffset, episodeOffset, durationMs);
}

void CatalogDetailScreenController::_selectSeriesSource(const std::optional<CatalogSourceModel> &source,
                                                        bool scroll)
{
    if (!source)
        return;
    m_chosenEpisode = source;
    _rebuild();
    // The rebuild above scrolls by itself only when the shown source changes. This request also
    // brings the rows back when the same episode is chosen again after the user scrolled away.
    if (scroll)
        _requestScrollTo(*source, detail_page::followScrollMs, true);
}

void CatalogDetailScreenController::tapSeason(qint64 seasonNumber)
{
    if (!_isSeries())
        return;
    const std::optional<CatalogSourceModel> episode = episode_rules::episodeForSeason(currentEpisodes(),
                                                                                      seasonNumber);
    // The selected group may have no episode for this season; the tap then leaves the shown
    // episode as it is.
    if (!episode)
        return;
    _selectSeriesSource(episode, false);
    // Moves the episode row alone, with the duration for season taps. It is sent last, after any
    // scroll the rebuild asked for.
    _requestScrollTo(*episode, detail_page::seasonTapScrollMs, false);
}

void CatalogDetailScreenController::selectSourceTile(int row)
{
    if (row < 0 || row >= m_sourceTiles->count())
        return;
    // The same tile model serves two uses: for a series the tiles are groups known by label,
    // otherwise they are sources known by id. The selection's changed signal then rebuilds the
    // page.
    if (_isSeries()) {
        m_selection->selectSourceLabel(m_sourceTiles->value(row, QStringLiteral("label")).toString());
        return;
    }
    const qint64 id = m_sourceTiles->value(row, QStringLiteral("sourceId")).toLongLong();
    const QList<CatalogSourceModel> &sources = m_selection->sources();
    const auto found = std::find_if(sources.cbegin(), sources.cend(),
                                    [id](const CatalogSourceModel &s) { return s.id == id; });
    if (found != sources.cend())
        m_selection->selectMovieSource(*found);
}

void CatalogDetailScreenController::_replaceSourceProgress(const CatalogSourceModel &updated)
{
    m_selection->replaceSource(updated);
    // The source is replaced first, so currentEpisodes() already holds the new progress when the
    // next episode is picked. An entry without lastPlayedAt is stored without moving the page on,
    // and so is a source that is not part of a series.
    if (_isSeries() && updated.lastPlayedAt.has_value())
        _selectSeriesSource(episode_rules::nextSeriesSourceAfterPlayback(currentEpisodes(), updated), true);
}

// --- favorite and watched ---------------------------------------------------

void CatalogDetailScreenController::_setBusy(bool &flag, bool value)
{
    // The flag is passed by reference so that one method serves both toggles. A repeated value
    // sends no signal.
    if (flag == value)
        return;
    flag = value;
    Q_EMIT busyChanged();
}

void CatalogDetailScreenController::toggleFavorite()
{
    if (m_favoriteBusy || !m_boundDetail)
        return;
    _setBusy(m_favoriteBusy, true);
    m_tasks.start(_setFavorite(!m_favorite));
}

QCoro::Task<> CatalogDetailScreenController::_setFavorite(bool wanted)
{
    // The request carries no wanted value, it just flips. Sending it when the flag already matches
    // would turn it the wrong way.
    if (wanted != m_favorite) {
        // The backend flips the flag and answers the new one.
        auto answer = co_await m_tasks.attempt(
            m_services.favorites->toggle(_accessToken(), m_boundDetail->item.id));
        if (answer.ended())
            co_return;
        if (answer) {
            // Takes the server's answer and not `wanted`. If the page shows false but the title
            // was made a favorite elsewhere, the flip answers false, and that is what the page
            // keeps. A failed request leaves the flag unchanged.
            m_favorite = *answer;
            _rebuild();
        }
    }
    _setBusy(m_favoriteBusy, false);
}

void CatalogDetailScreenController::toggleWatched()
{
    if (m_watchedBusy || !m_boundDetail || !m_hero.hasWatchedAction)
        return;
    _setBusy(m_watchedBusy, true);
    m_tasks.start(_setItemWatched(!m_hero.watched));
}

QCoro::Task<> CatalogDetailScreenController::_setItemWatched(bool watched)
{
    // Decided before the wait, so the answer is applied to the kind of title the request was made
    // for.
    const bool series = _isSeries();
    auto answer = co_await m_tasks.attempt(
        m_services.playback->setWatched(_accessToken(), m_boundDetail->item.id, watched));
    if (answer.ended())
        co_return;
    if (answer.ok()) {
        // No _rebuild is called here; the page is repainted through the selection's changed
        // signal. A failed request changes no source and just releases the button below.
        if (series)
            m_selection->setSeriesWatched(watched);
        else
            m_selection->setAllSourcesWatched(watched);
    }
    _setBusy(m_watchedBusy, false);
}

void CatalogDetailScreenController::toggleSeasonWatched(qint64 seasonNumber)
{
    if (!_isSeries() || m_busySeasons.contains(seasonNumber))
        return;
    // Seasons are tracked by number, so several can be in progress at once while a second tap on
    // the same one is ignored. The rebuild shows the card as busy before the request starts.
    m_busySeasons.insert(seasonNumber);
    _rebuild();
    m_tasks.start(_setSeasonWatched(seasonNumber,
                                    !episode_rules::isSeasonWatched(m_selection->sources(), seasonNumber)));
}

QCoro::Task<> CatalogDetailScreenController::_setSeasonWatched(qint64 seasonNumber, bool watched)
{
    // The fourth argument names a single source and the fifth a season; the empty fourth makes
    // this a request for the season. _toggleEpisodeWatched fills the fourth instead.
    auto answer = co_await m_tasks.attempt(m_services.playback->setWatched(
        _accessToken(), m_boundDetail->item.id, watched, std::nullopt, seasonNumber));
    if (answer.ended())
        co_return;
    // Removed before the selection changes, so the rebuild that follows its changed signal already
    // sees the season as free. On failure the selection stays as it was, and the rebuild has to be
    // called directly.
    m_busySeasons.remove(seasonNumber);
    if (answer.ok())
        m_selection->setSeasonWatched(seasonNumber, watched);
    else
        _rebuild();
}

void CatalogDetailScreenController::toggleEpisodeWatched(int row)
{
    // A copy of the row as it was at the tap. The id marked busy and the entry sent both come from
    // it, whatever the rebuild in between does.
    const QList<CatalogSourceModel> episodes = currentEpisodes();
    if (row < 0 || row >= episodes.size() || m_busyEpisodes.contains(episodes.at(row).id))
        return;
    m_busyEpisodes.insert(episodes.at(row).id);
    _rebuild();
    m_tasks.start(_toggleEpisodeWatched(episodes.at(row)));
}

// The entry is taken by value because the caller's list is gone by the time the answer arrives.
QCoro::Task<> CatalogDetailScreenController::_toggleEpisodeWatched(CatalogSourceModel entry)
{
    const bool wanted = !entry.isWatched;
    auto answer = co_await m_tasks.attempt(
        m_services.playback->setWatched(_accessToken(), m_boundDetail->item.id, wanted, entry.id));
    if (answer.ended())
        co_return;
    m_busyEpisodes.remove(entry.id);
    if (!answer.ok()) {
        _rebuild();
        co_return;
    }
    // The card's entry as it is now, which a playback may have changed meanwhile.
    const QList<CatalogSourceModel> episodes = currentEpisodes();
    const auto current = std::find_if(episodes.cbegin(), episodes.cend(),
                                      [&entry](const CatalogSourceModel &e) { return e.id == entry.id; });
    // If the user switched to another group meanwhile, the entry is not in the current row and the
    // copy from the tap is used. A result that carries lastPlayedAt can also move the page on to
    // the next episode.
    _replaceSourceProgress(
        detail_page::sourceAfterWatchedToggle(current != episodes.cend() ? *current : entry, wanted));
}

// --- playing ----------------------------------------------------------------

void CatalogDetailScreenController::playFromPoster()
{
    // The busy flag is set in _play once the player route exists, so a push that fails leaves the
    // button usable.
    if (m_posterPlayBusy || !m_hero.shownSource || !m_hero.hasPosterPlay || playerOpen())
        return;
    m_tasks.start(_play(*m_hero.shownSource, true));
}

void CatalogDetailScreenController::play()
{
    if (!m_hero.shownSource || playerOpen())
        return;
    m_tasks.start(_play(*m_hero.shownSource, false));
}

void CatalogDetailScreenController::tapEpisode(int row)
{
    const QList<CatalogSourceModel> episodes = currentEpisodes();
    if (row < 0 || row >= episodes.size() || playerOpen())
        return;
    // Copied before the selection changes, so the episode played is the one tapped.
    const CatalogSourceModel entry = episodes.at(row);
    _selectSeriesSource(entry, true);
    m_tasks.start(_play(entry, false));
}

// The source is taken by value: the hero it comes from can be replaced by a rebuild while the
// player is open.
QCoro::Task<> CatalogDetailScreenController::_play(CatalogSourceModel source, bool fromPoster)
{
    const std::optional<CatalogItemModel> item = shownItem();
    if (!m_navigator || !item) {
        qCWarning(lcDetailScreen) << "no navigator to open the player on";
        co_return;
    }
    NavigatorRoute *route = m_navigator->push(AppRoutes::player(),
                                              {{QStringLiteral("item"), QVariant::fromValue(*item)},
                                               {QStringLiteral("source"), QVariant::fromValue(source)}},
                                              RouteOptions{});
    if (!route)
        co_return;
    // Set before the first wait, so playerOpen() turns away a second play request from here on.
    m_playerRoute = route;
    if (fromPoster)
        m_posterPlayBusy = true;
    Q_EMIT busyChanged();
    auto closed = co_await m_tasks.attempt(route->awaitResult());
    if (closed.ended())
        co_return;
    // A player that gave way to the next episode's (its autoplay or its
    // card) completes with no value, the next one already on top: the page
    // follows the players to the last one, which is the one that comes back.
    CatalogSourceModel played = source;
    bool playedOn = false;
    for (;;) {
        // A failed wait or a returned value ends the chain. An empty value can mean that another
        // player took over, which the checks below decide.
        if (!closed || closed->isValid())
            break;
        NavigatorRoute *next = m_navigator ? m_navigator->currentRoute() : nullptr;
        // When the user simply came back, the top route is no running player and the loop stops.
        // Example: the player of episode 3 completes empty with episode 4's on top, so the loop
        // waits for that one; it returns a value, and `played` is episode 4.
        if (!next || next == route || next->isCompleted() || next->screen().toUrl() != AppRoutes::player())
            break;
        const std::optional<CatalogSourceModel> nextSource = variantValue<CatalogSourceModel>(
            next->properties().value(QStringLiteral("source")));
        if (!nextSource)
            break;
        route = next;
        // Follows the new route, so playerOpen() goes on answering true while the players change
        // over.
        m_playerRoute = next;
        played = *nextSource;
        playedOn = true;
        auto nextClosed = co_await m_tasks.attempt(next->awaitResult());
        if (nextClosed.ended())
            co_return;
        closed = std::move(nextClosed);
    }
    m_playerRoute.clear();
    m_posterPlayBusy = false;
    Q_EMIT busyChanged();
    // A live title has no playback progress to take over, so it stops here.
    if (!m_boundDetail || m_boundDetail->item.contentType == QLatin1String("live"))
        co_return;
    const std::optional<PlayerResult> result = closed ? variantValue<PlayerResult>(*closed) : std::nullopt;
    if (playedOn) {
        // The episodes played on the way were saved by their players, not
        // told to this page: it shows the last one and takes the detail
        // again for what the server now knows of the others.
        if (_isSeries())
            _selectSeriesSource(played, true);
        // The last episode was selected first, so it is shown even when its player returned no
        // progress. With progress, this call may move on to the episode after it.
        if (result && result->progress)
            _replaceSourceProgress(detail_page::sourceAfterPlayback(played, *result->progress));
        m_detail->refresh();
        co_return;
    }
    // Without progress there is nothing to store, and the page stays as it was before playing.
    if (!result || !result->progress)
        co_return;
    _replaceSourceProgress(detail_page::sourceAfterPlayback(source, *result->progress));
}

} // namespace telvora

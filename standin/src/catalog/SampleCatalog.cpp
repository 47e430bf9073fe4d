/*
 * Computes a repeatable sample catalog from small index numbers instead of storing one. A record
 * is rebuilt on request: table positions come from arithmetic on the index, the other details from
 * different bits of one hash, so equal arguments give equal records. Records refer to each other
 * by plain index, which means the person ranges used for credits have to agree with those that
 * assign departments. Image codes close the loop, since parsing one rebuilds the record it names
 * to get the words to draw. Table order, table sizes, shifts and moduli all shape the output, so
 * editing any of them changes existing records.
 */
#include "catalog/SampleCatalog.h"

#include <QRegularExpression>

#include <array>
#include <initializer_list>

namespace telvora::standin::sample {

namespace {

// Every derived value comes from this seed, so a change of it reshuffles the
// catalog as a whole (and only then).
constexpr quint64 fixedSeed = 0x7E1B0A2026ULL;

// The SplitMix64 mixing step. Each operation can be undone on 64 bits, so two different inputs
// never give the same output, and nearby indexes such as 7 and 8 still end up far apart. The
// arithmetic relies on unsigned wraparound.
quint64 splitmix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Folds the parts in one at a time, so both their order and their number matter: {5, 1, 2} and {5,
// 2, 1} are separate chains. With the same leading parts, different last parts always give
// different results, which keeps neighbouring indexes of one kind from sharing a hash.
quint64 hash(std::initializer_list<quint64> parts)
{
    quint64 h = fixedSeed;
    for (quint64 part : parts)
        h = splitmix(h ^ part);
    return h;
}

// Takes the entry at h modulo the list's length, so any hash is a valid position. Callers pass the
// hash shifted by different amounts to make their choices vary separately. Adding or removing an
// entry changes N and with it nearly every choice made from that list.
template<std::size_t N>
QString pick(const std::array<const char *, N> &list, quint64 h)
{
    return QString::fromUtf8(list[h % N]);
}

// First part of a hash, separating the kinds: movie 5 and series 5 would otherwise draw the same
// bits. The values feed the hash, so renumbering one changes every record built from it.
enum Salt : quint64 {
    saltMovie = 1,
    saltSeries = 2,
    saltLive = 3,
    saltPerson = 4,
    saltEpisode = 5,
    saltCredit = 6,
    saltOutside = 7,
};

// Paired by position with movieNounsEnglish, as movieComplements is with movieComplementsEnglish;
// an entry moved in one list has to move in the other, or original titles stop matching. movie()
// also writes the lengths 25 and 14 into its arithmetic.
const std::array<const char *, 25> movieNouns = {
    "O Segredo",     "A Sombra",     "O Último Guardião", "A Cidade",   "O Código",
    "A Fuga",        "O Herdeiro",   "A Promessa",        "O Silêncio", "A Travessia",
    "O Labirinto",   "A Ilha",       "O Farol",           "A Herança",  "O Expresso",
    "A Conspiração", "O Despertar",  "A Lenda",           "O Resgate",  "A Missão",
    "O Coração",     "A Tempestade", "O Enigma",          "A Ordem",    "O Império"};
const std::array<const char *, 25> movieNounsEnglish = {
    "The Secret",     "The Shadow",    "The Last Guardian", "The City",        "The Code",
    "The Escape",     "The Heir",      "The Promise",       "The Silence",     "The Crossing",
    "The Labyrinth",  "The Island",    "The Lighthouse",    "The Inheritance", "The Express",
    "The Conspiracy", "The Awakening", "The Legend",        "The Rescue",      "The Mission",
    "The Heart",      "The Storm",     "The Riddle",        "The Order",       "The Empire"};
const std::array<const char *, 14> movieComplements = {
    "do Vale",      "de Marte",   "em Chamas", "sem Volta", "da Aurora", "no Gelo",   "do Deserto",
    "à Meia-Noite", "de Cristal", "sob Fogo",  "no Abismo", "da Coroa",  "em Órbita", "de Ferro"};
const std::array<const char *, 14> movieComplementsEnglish = {
    "of the Valley", "of Mars",  "on Fire",    "of No Return", "of Dawn",      "on Ice",   "of the Desert",
    "at Midnight",   "of Glass", "under Fire", "of the Abyss", "of the Crown", "in Orbit", "of Iron"};
const std::array<const char *, 10> movieCategories = {
    "Ação",     "Aventura",      "Comédia", "Drama",   "Terror", "Ficção Científica",
    "Animação", "Documentários", "Romance", "Suspense"};

const std::array<const char *, 12> seriesNouns = {"Crônicas", "Agentes",  "Fronteira", "Herdeiros",
                                                  "Operação", "Distrito", "Linhagem",  "Sentinelas",
                                                  "Paralelo", "Refúgio",  "Vigília",   "Horizonte"};
const std::array<const char *, 6> seriesSuffixes = {"do Norte", "Zero",      "Final",
                                                    "de Prata", "em Alerta", "2099"};
const std::array<const char *, 6> seriesCategories = {
    "Drama", "Comédia", "Policial", "Ficção Científica", "Animação", "Documentário"};

// Brand and category share a position, so "Cine Mais" at 2 belongs to "Filmes" at 2. channel() has
// the length 8 written into its arithmetic for both lists.
const std::array<const char *, 8> channelBrands = {"Notícias 24h",  "Esporte Total",  "Cine Mais",
                                                   "Kids Mundo",    "Música Ao Vivo", "Doc Planeta",
                                                   "Variedades TV", "Séries Max"};
const std::array<const char *, 8> channelCategories = {"Notícias", "Esportes",      "Filmes",     "Infantil",
                                                       "Música",   "Documentários", "Variedades", "Séries"};

const std::array<const char *, 30> firstNames = {
    "Ana",    "Bruno", "Carla",  "Diego",   "Elisa",  "Fábio", "Gabriela", "Heitor", "Inês",   "João",
    "Karina", "Lucas", "Marina", "Nicolas", "Olívia", "Paulo", "Quitéria", "Rafael", "Sofia",  "Tiago",
    "Úrsula", "Vítor", "Wanda",  "Xavier",  "Yasmin", "Zeca",  "Luíza",    "Otávio", "Bianca", "Caio"};
const std::array<const char *, 25> lastNames = {"Almeida",  "Barbosa",   "Cardoso",   "Duarte",   "Esteves",
                                                "Ferreira", "Gonçalves", "Henriques", "Ibáñez",   "Junqueira",
                                                "Klein",    "Lacerda",   "Moraes",    "Nogueira", "Oliveira",
                                                "Peixoto",  "Queiroz",   "Ribeiro",   "Salgado",  "Teixeira",
                                                "Uchôa",    "Valente",   "Werneck",   "Xavier",   "Zanetti"};
const std::array<const char *, 12> birthPlaces = {
    "São Paulo, Brasil", "Rio de Janeiro, Brasil",  "Lisboa, Portugal", "Porto Alegre, Brasil",
    "Recife, Brasil",    "Buenos Aires, Argentina", "Salvador, Brasil", "Curitiba, Brasil",
    "Coimbra, Portugal", "Belo Horizonte, Brasil",  "Manaus, Brasil",   "Montevidéu, Uruguai"};
const std::array<const char *, 16> characterNames = {
    "Detetive Ramos",   "Capitã Lúcia", "Dr. Saldanha", "Mateus",       "Irmã Clara", "O Estranho",
    "Comandante Reis",  "Helena",       "Tio Chico",    "Agente Nunes", "Rosa",       "O Prefeito",
    "Professora Dulce", "Beto",         "A Viajante",   "Juiz Correia"};

const std::array<const char *, 20> episodeTitles = {
    "O Começo",   "Ponto de Virada", "Sem Saída", "Velhos Amigos", "A Chegada",     "Sinais",  "Noite Longa",
    "O Acordo",   "Fogo Cruzado",    "Pistas",    "Linha Tênue",   "Reencontro",    "O Preço", "Maré Alta",
    "Confissões", "Sob Pressão",     "O Plano",   "Retorno",       "Última Chance", "Recomeço"};
const std::array<const char *, 10> places = {
    "uma cidade litorânea", "uma estação polar", "um vilarejo esquecido",  "Lisboa",
    "uma colônia em Marte", "o sertão",          "uma metrópole em crise", "uma ilha isolada",
    "um trem noturno",      "uma fazenda no sul"};
const std::array<const char *, 10> heroes = {"uma jovem engenheira", "um detetive aposentado", "dois irmãos",
                                             "uma médica",           "um grupo de amigos",     "um músico",
                                             "uma piloto",           "um professor",           "uma família",
                                             "uma jornalista"};
const std::array<const char *, 10> goals = {
    "desvendar um mistério antigo", "salvar quem ama",
    "sobreviver a uma noite",       "provar sua inocência",
    "encontrar o caminho de casa",  "impedir um desastre",
    "cumprir uma promessa",         "recuperar o que perdeu",
    "enfrentar o passado",          "vencer uma corrida contra o tempo"};
const std::array<const char *, 6> certifications = {"L", "10", "12", "14", "16", "18"};
const std::array<const char *, 6> productions = {"Estúdio Aurora", "Pampa Filmes",   "Atlântico Studios",
                                                 "Serra Azul",     "Lumen Pictures", "Norte Sul Produções"};
const std::array<const char *, 12> outsideTitles = {
    "Noite de Estreia", "O Outro Lado",    "Memórias de Verão", "Caminhos", "A Grande Onda", "Rota 66",
    "Estação Central",  "Depois da Chuva", "O Último Ato",      "Vozes",    "Terra Firme",   "Meia-Luz"};

QString overviewFor(quint64 h)
{
    // The three choices start 8 bits apart in the hash, so the same place can appear with
    // different heroes and goals. The sentence has 10 x 10 x 10 possible forms, and titles may
    // share one.
    return QStringLiteral("Em %1, %2 precisa %3.")
        .arg(pick(places, h), pick(heroes, h >> 8), pick(goals, h >> 16));
}

// Distinct persons of [first, first + size) for one title: a start and a step
// coprime with the range's size.
QList<int> distinctPersons(quint64 h, int first, int size, int count)
{
    // None of these steps shares a factor with 120, the size titleCredits() passes, so the walk
    // visits all 120 persons before repeating. Start 100 with step 23 gives 100, 3, 26, 49, 72,
    // 95. Another size needs checking against the list: with size 14, step 7 would only alternate
    // between two persons.
    static const int steps[] = {1, 7, 11, 13, 17, 19, 23};
    const int start = int(h % quint64(size));
    const int step = steps[(h >> 12) % 7];
    QList<int> out;
    for (int k = 0; k < count && k < size; ++k)
        out.append(first + (start + k * step) % size);
    return out;
}

// Person indexes follow the ranges person() uses for departments: cast from 0-119, directors from
// 120-139, writers from 140-149. A series creator comes from 120-149 and so may belong to either
// of the last two. Moving a boundary here means moving it there as well, or an actor could be
// credited as director.
QList<Credit> titleCredits(quint64 h, bool isSeries)
{
    QList<Credit> credits;
    const QList<int> cast = distinctPersons(h, 0, 120, 6);
    // Steps of 5 through the 16 character names give offsets 0, 5, 10, 15, 4 and 9, so the six
    // cast members of one title play six different characters.
    for (int k = 0; k < cast.size(); ++k)
        credits.append({cast[k], QStringLiteral("cast"), {}, pick(characterNames, h + quint64(k) * 5)});
    if (isSeries) {
        credits.append({120 + int((h >> 20) % 30), QStringLiteral("creator"), QStringLiteral("Creator"), {}});
    } else {
        credits.append(
            {120 + int((h >> 20) % 20), QStringLiteral("director"), QStringLiteral("Director"), {}});
        credits.append({140 + int((h >> 28) % 10), QStringLiteral("crew"), QStringLiteral("Screenplay"), {}});
    }
    return credits;
}

QString upperGroup(const QString &prefix, const QString &category)
{
    return prefix + QStringLiteral(" | ") + category.toUpper();
}

// Novelties get 0 to 9 days and all other titles 40 to 639, which leaves an empty gap between the
// two groups: no title sits near the border of what counts as recent.
void setFirstSeen(Title &t, quint64 h)
{
    // About one title in nine arrived in the last days (the novelties).
    if (h % 9 == 0)
        t.firstSeenDaysAgo = int((h >> 8) % 10);
    else
        t.firstSeenDaysAgo = 40 + int((h >> 8) % 600);
    t.firstSeenSecondOfDay = int((h >> 20) % 86400);
}

} // namespace

// Needs a non-negative index, because the remainders below are used directly as array positions;
// title() and imageText() check the range first. The gaps in the data (no year, no rating, no
// backdrop, late poster) follow from the index, not the hash, so they stay on the same movies
// whatever the seed is.
Title movie(int i)
{
    const quint64 h = hash({saltMovie, quint64(i)});
    Title t;
    t.contentType = QStringLiteral("movie");
    t.index = i;
    // (i % 25, (3 * (i / 25) + i) % 14) is one pair per index below 350.
    const int noun = i % 25;
    // The complement moves on by 3 with each full round of nouns, so a returning noun gets a new
    // partner: index 2 is "O Último Guardião em Chamas" and index 27, with (3 * 1 + 2) % 14 = 5,
    // is "O Último Guardião no Gelo".
    const int complement = (3 * (i / 25) + noun) % 14;
    // Past the shared catalog a number tells the runs of movieCount apart
    // (index 300 is "O Segredo de Cristal 2").
    const QString run = i < movieCount ? QString() : QStringLiteral(" %1").arg(i / movieCount + 1);
    t.title = QString::fromUtf8(movieNouns[noun]) + QLatin1Char(' ')
        + QString::fromUtf8(movieComplements[complement]) + run;
    // Every fourth movie has an English original title built from the same two positions: index 4,
    // "O Código da Aurora", becomes "The Code of Dawn". The others repeat the Portuguese title.
    t.originalTitle = i % 4 == 0 ? QString::fromUtf8(movieNounsEnglish[noun]) + QLatin1Char(' ')
            + QString::fromUtf8(movieComplementsEnglish[complement]) + run
                                 : t.title;
    // Left unset for indexes 3, 64, 125 and so on, so readers must test the year before using it,
    // as imageText() does.
    if (i % 61 != 3)
        t.year = 1972 + int(h % 53);
    if (i % 53 != 0)
        t.rating = 4.5 + double((h >> 6) % 45) / 10.0;
    t.tmdbId = 500000 + qint64(i) * 7;
    t.category = pick(movieCategories, h >> 10);
    const QString second = pick(movieCategories, h >> 14);
    // Two draws from the same list can agree; the category is then listed once rather than as
    // "Drama, Drama".
    t.genres = second == t.category ? t.category : t.category + QStringLiteral(", ") + second;
    t.overview = overviewFor(h >> 3);
    t.certification = pick(certifications, h >> 18);
    t.runtime = 84 + int((h >> 22) % 70);
    t.production = pick(productions, h >> 26);
    // The first test wins where both match: index 2854 satisfies the two remainders and gets
    // never, not late.
    if (i % 97 == 41)
        t.poster = PosterState::never;
    else if (i % 37 == 5)
        t.poster = PosterState::late;
    t.hasBackdrop = i % 31 != 17;
    t.enrichmentRetries = i % 23 == 11 ? 1 : 0;
    setFirstSeen(t, h >> 30);

    t.groups.append({upperGroup(QStringLiteral("FILMES"), t.category), {}, true});
    // Extra groups offer the same movie again under a title suffix. Index 2 gets both the 4K and
    // the subtitled group, index 7 only 4K, index 3 neither. The 4K entry's flag is false only
    // where the index is also a multiple of 5, first at 25.
    const int extra = i % 15 == 2 ? 2 : (i % 6 == 1 ? 1 : 0);
    if (extra >= 1)
        t.groups.append({QStringLiteral("FILMES 4K"), QStringLiteral(" 4K"), !(i % 5 == 0)});
    if (extra >= 2)
        t.groups.append({QStringLiteral("FILMES LEGENDADOS"), QStringLiteral(" [L]"), true});
    t.credits = titleCredits(h >> 5, false);
    return t;
}

// Expects a non-negative index, like movie(). The suffix moves on by 5 with each round of nouns:
// index 2 is "Fronteira Final" and index 14, with (5 * 1 + 2) % 6 = 1, is "Fronteira Zero".
Title series(int i)
{
    const quint64 h = hash({saltSeries, quint64(i)});
    Title t;
    t.contentType = QStringLiteral("series");
    t.index = i;
    // (i % 12, (5 * (i / 12) + i) % 6) is one pair per index below 72.
    const int noun = i % 12;
    t.title = QString::fromUtf8(seriesNouns[noun]) + QLatin1Char(' ')
        + QString::fromUtf8(seriesSuffixes[(5 * (i / 12) + noun) % 6]);
    t.originalTitle = t.title;
    // episode() repeats this calculation to date its seasons, so the salt, the modulus and the
    // base year must change in both places together.
    t.year = 1995 + int(h % 30);
    t.rating = 5.5 + double((h >> 6) % 40) / 10.0;
    t.tmdbId = 900000 + qint64(i) * 11;
    t.category = pick(seriesCategories, h >> 10);
    t.genres = t.category;
    t.overview = overviewFor(h >> 3);
    t.certification = pick(certifications, h >> 18);
    t.runtime = 40 + int((h >> 22) % 20);
    t.production = pick(productions, h >> 26);
    if (i % 20 == 7)
        t.poster = PosterState::late;
    t.hasBackdrop = i % 11 != 6; // those have only a banner
    t.enrichmentRetries = i % 15 == 4 ? 2 : 0;
    setFirstSeen(t, h >> 30);

    int seasonCount = 1 + int((h >> 34) % 4);
    int episodes = 6 + int((h >> 38) % 5);
    // The first two series have fixed, larger sizes in place of the hashed 1 to 4 seasons of 6 to
    // 10 episodes, so long season lists are present whatever the seed.
    if (i == 0) {
        seasonCount = 12;
        episodes = 10;
    } else if (i == 1) {
        seasonCount = 8;
        episodes = 8;
    }
    // The last season is two episodes short unless it is the only one. Index 0 has eleven seasons
    // of 10 and a twelfth of 8, 118 episodes in all.
    for (int s = 1; s <= seasonCount; ++s)
        t.seasons.append({s, episodes - (s == seasonCount && seasonCount > 1 ? 2 : 0), (i + s) % 7 != 3});

    t.groups.append({upperGroup(QStringLiteral("SÉRIES"), t.category), {}, true});
    if (i % 3 == 0)
        t.groups.append({QStringLiteral("SÉRIES LEGENDADAS"), QStringLiteral(" [L]"), i % 7 != 2});
    if (i % 10 == 5)
        t.extras.append(QStringLiteral("Especial de Fim de Ano"));
    if (i == showcaseSeries) {
        // Two extras in, two subtitled episodes (S01E03 and the finale) out:
        // the title keeps its number of entries, so the ids of every row
        // seeded after it stay where they were.
        t.extras = {QStringLiteral("Bastidores"), QStringLiteral("Making of")};
        // Refers into t.seasons, so the list must not change before the next statement has used
        // it.
        const Season &last = t.seasons.last();
        // Position 1 is the subtitled group, which exists only when the index is a multiple of 3.
        // The showcase index has to keep that property, or this would reach past the end of the
        // list.
        t.groups[1].missing = {{1, 3}, {last.number, last.episodeCount}};
    }
    t.credits = titleCredits(h >> 5, true);
    return t;
}

// Brands repeat every 8 channels with a rising number: index 1 is "Esporte Total 1" and index 9
// "Esporte Total 2". Year, rating, credits and seasons are not filled in for a channel.
Title channel(int i)
{
    const quint64 h = hash({saltLive, quint64(i)});
    Title t;
    t.contentType = QStringLiteral("live");
    t.index = i;
    t.title = QString::fromUtf8(channelBrands[i % 8]) + QLatin1Char(' ') + QString::number(i / 8 + 1);
    t.originalTitle = t.title;
    t.category = QString::fromUtf8(channelCategories[i % 8]);
    setFirstSeen(t, h);
    t.hasBackdrop = false;
    t.groups.append({upperGroup(QStringLiteral("CANAIS"), t.category), {}, true});
    if (i % 5 == 2)
        t.groups.append({QStringLiteral("CANAIS | SD"), QStringLiteral(" SD"), true});
    return t;
}

// The range-checked way to a record. Movies are accepted up to largeMovieCount, not just the count
// that countOf() reports. An unknown type has a count of 0, so every index is refused before the
// last line, and only "live" can reach channel().
std::optional<Title> title(const QString &contentType, int index)
{
    const int end = contentType == QLatin1String("movie") ? largeMovieCount : countOf(contentType);
    if (index < 0 || index >= end)
        return std::nullopt;
    if (contentType == QLatin1String("movie"))
        return movie(index);
    if (contentType == QLatin1String("series"))
        return series(index);
    return channel(index);
}

int countOf(const QString &contentType)
{
    if (contentType == QLatin1String("movie"))
        return movieCount;
    if (contentType == QLatin1String("series"))
        return seriesCount;
    if (contentType == QLatin1String("live"))
        return liveCount;
    return 0;
}

// Does not check that the series has such a season or episode; any numbers yield an episode, so
// callers wanting real ones must consult the series' season list.
Episode episode(int seriesIndex, int season, int number)
{
    const quint64 h = hash({saltEpisode, quint64(seriesIndex), quint64(season), quint64(number)});
    Episode e;
    e.title = pick(episodeTitles, h);
    e.overview = overviewFor(h >> 5);
    // Season 1 airs in the series' own year and each later season one year after the one before.
    const int year = 1995 + int(hash({saltSeries, quint64(seriesIndex)}) % 30) + season - 1;
    // Episodes lie 7 days apart plus a shift of 0 to 4, so a higher number always airs later.
    // Months are counted as 28 days, which keeps the day within 1-28: episode 3 without shift is
    // day 41, giving month 2, day 14. The month stays within 12 for episode numbers up to 44.
    const int dayOfYear = 20 + number * 7 + int((h >> 9) % 5);
    e.airDate = QStringLiteral("%1-%2-%3")
                    .arg(year)
                    .arg(1 + dayOfYear / 28, 2, 10, QLatin1Char('0'))
                    .arg(1 + dayOfYear % 28, 2, 10, QLatin1Char('0'));
    e.runtime = 38 + int((h >> 13) % 24);
    // Series 2, season 3, episode 4 becomes 3020304. The digits stay separate, and the ids unique,
    // while season and episode are both below 100.
    e.tmdbEpisodeId = 3000000 + qint64(seriesIndex) * 10000 + season * 100 + number;
    e.rating = 6.0 + double((h >> 17) % 35) / 10.0;
    e.hasThumbnail = (season * 31 + number) % 9 != 4;
    return e;
}

// Expects a non-negative index. As in movie(), which persons lack details depends on the index
// alone: those with remainder 3 by 17 have no birthday, birthplace or biography, so readers must
// handle these being absent.
Person person(int p)
{
    const quint64 h = hash({saltPerson, quint64(p)});
    Person out;
    out.index = p;
    out.tmdbId = 20000 + qint64(p) * 17;
    // (p % 30, (7 * (p / 30) + p) % 25) is one pair per index below 750.
    const int first = p % 30;
    out.name = QString::fromUtf8(firstNames[first]) + QLatin1Char(' ')
        + QString::fromUtf8(lastNames[(7 * (p / 30) + first) % 25]);
    if (p < 120)
        out.department = QStringLiteral("Acting");
    else if (p < 140)
        out.department = QStringLiteral("Directing");
    else
        out.department = QStringLiteral("Writing");
    out.sparse = p % 17 == 3;
    out.hasProfile = p % 11 != 4;
    out.gender = int(h % 3);
    out.popularity = double(h % 900) / 10.0 + 1.0;
    out.extraImages = int((h >> 4) % 3);
    // Every fifth person gets two aliases: the name without accents and capitals, and one made
    // only of spaces, so a reader of the list meets a blank entry too.
    if (p % 5 == 0)
        out.alsoKnownAs = {fold(out.name), QStringLiteral("  ")};
    if (!out.sparse) {
        const int year = 1940 + int((h >> 8) % 60);
        out.birthday = QStringLiteral("%1-%2-%3")
                           .arg(year)
                           .arg(1 + int((h >> 14) % 12), 2, 10, QLatin1Char('0'))
                           .arg(1 + int((h >> 18) % 28), 2, 10, QLatin1Char('0'));
        if (p % 29 == 7)
            out.deathday = QStringLiteral("%1-06-15").arg(year + 70);
        // Must be set before the biography, which dereferences it.
        out.placeOfBirth = pick(birthPlaces, h >> 22);
        out.biography = QStringLiteral("%1 nasceu em %2 e construiu sua carreira entre o "
                                       "teatro, o cinema e a televisao.")
                            .arg(out.name, *out.placeOfBirth);
    }
    return out;
}

// Reverses the id formula in person(): 20034 is index 2, while 20035 falls between two ids and
// gives nothing. The negative case is tested first so that ids below 20000 cannot pass as
// multiples of 17.
std::optional<int> personIndexForTmdb(qint64 tmdbPersonId)
{
    const qint64 offset = tmdbPersonId - 20000;
    if (offset < 0 || offset % 17 != 0 || offset / 17 >= personCount)
        return std::nullopt;
    return int(offset / 17);
}

// Three credits for titles outside the catalog, the middle one a TV show. Only persons below 120,
// the actors, get a character. The position n is also the second number of a "tc" image code, so
// imageText() limits it to the same three.
QList<OutsideCredit> outsideCredits(int p)
{
    QList<OutsideCredit> out;
    for (int n = 0; n < 3; ++n) {
        const quint64 h = hash({saltOutside, quint64(p), quint64(n)});
        OutsideCredit c;
        c.tmdbId = 800000 + qint64(p) * 10 + n;
        c.mediaType = n == 1 ? QStringLiteral("tv") : QStringLiteral("movie");
        c.title = pick(outsideTitles, h);
        c.year = 1980 + int((h >> 8) % 44);
        c.rating = 5.0 + double((h >> 16) % 45) / 10.0;
        if (p < 120)
            c.character = pick(characterNames, h >> 24);
        out.append(c);
    }
    return out;
}

// Compatibility decomposition splits an accented letter into its base and a combining mark;
// dropping the marks and folding case turns "São" into "sao". Removing marks without decomposing
// first would leave precomposed letters accented.
QString fold(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

// Shares a few clips among all titles: movies rotate through three, while episodes alternate
// between two, so S01E01 plays episodio-0 and S01E02 episodio-1. Any type other than "series" gets
// a movie clip.
QString vodPath(const QString &contentType, int index, int season, int episode)
{
    if (contentType == QLatin1String("series"))
        return QStringLiteral("/media/vod/episodio-%1.mp4").arg((season + episode) % 2);
    return QStringLiteral("/media/vod/filme-%1.mp4").arg(index % 3);
}

QString livePath(int index)
{
    return QStringLiteral("/media/live/%1/index.m3u8").arg(index % 2);
}

// Reads the length from the file name, so it has to follow the names vodPath() builds: 30 and 40
// seconds for the episode clips, 30, 45 and 60 for the movies. Anything unrecognised counts as 30.
int vodSeconds(const QString &path)
{
    if (path.startsWith(QLatin1String("/media/vod/episodio-")))
        return path.contains(QLatin1String("-1.")) ? 40 : 30;
    if (path.contains(QLatin1String("-1.")))
        return 45;
    if (path.contains(QLatin1String("-2.")))
        return 60;
    return 30;
}

// A negative number is left out, so "ep" with 4, 1, 3 gives "ep4x1x3". Pass c only together with
// b: without b, the parser would read c as the second number.
QString imageCode(const QString &kind, int a, int b, int c)
{
    QString code = kind + QString::number(a);
    if (b >= 0)
        code += QLatin1Char('x') + QString::number(b);
    if (c >= 0)
        code += QLatin1Char('x') + QString::number(c);
    return code;
}

// Parses what imageCode() writes and rebuilds the record for its words. Numbers have at most four
// digits, so the conversions cannot overflow, and a is compared with its count before any record
// is built. Unknown kinds, excess numbers where a kind forbids them and indexes out of range give
// nothing.
std::optional<ImageText> imageText(const QString &code)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z]{2})(\\d{1,4})(?:x(\\d{1,4}))?(?:x(\\d{1,4}))?$"));
    const QRegularExpressionMatch m = pattern.match(code);
    if (!m.hasMatch())
        return std::nullopt;
    const QString kind = m.captured(1);
    const int a = m.captured(2).toInt();
    const bool hasB = m.hasCaptured(3) && !m.captured(3).isEmpty();
    const bool hasC = m.hasCaptured(4) && !m.captured(4).isEmpty();
    const int b = hasB ? m.captured(3).toInt() : -1;
    const int c = hasC ? m.captured(4).toInt() : -1;
    using Shape = ImageText::Shape;
    // Only the first letter of the kind enters the hash, so a movie's poster "mp5" and backdrop
    // "mb5" share a hue, as do a person's "pp" and "pi" images.
    const quint64 hue = hash({quint64(kind.at(0).unicode()), quint64(a)});

    auto yearText = [](const Title &t) { return t.year ? QString::number(*t.year) : QString(); };
    if ((kind == QLatin1String("mp") || kind == QLatin1String("mb")) && !hasB && a < largeMovieCount) {
        const Title t = movie(a);
        return ImageText{t.title, QStringLiteral("Filme  %1").arg(yearText(t)),
                         kind == QLatin1String("mp") ? Shape::portrait : Shape::landscape, hue};
    }
    if ((kind == QLatin1String("sp") || kind == QLatin1String("sb") || kind == QLatin1String("bn")) && !hasB
        && a < seriesCount) {
        const Title t = series(a);
        return ImageText{t.title, QStringLiteral("Serie  %1").arg(yearText(t)),
                         kind == QLatin1String("sp") ? Shape::portrait : Shape::landscape, hue};
    }
    if (kind == QLatin1String("sn") && hasB && !hasC && a < seriesCount && b >= 1 && b <= 99)
        return ImageText{series(a).title, QStringLiteral("Temporada %1").arg(b), Shape::portrait, hue};
    // Season and episode are not compared with the series' real seasons, so a code for an episode
    // it lacks still yields text.
    if (kind == QLatin1String("ep") && hasB && hasC && a < seriesCount) {
        const Episode e = episode(a, b, c);
        return ImageText{series(a).title,
                         QStringLiteral("T%1:E%2 - %3")
                             .arg(b, 2, 10, QLatin1Char('0'))
                             .arg(c, 2, 10, QLatin1Char('0'))
                             .arg(e.title),
                         Shape::landscape, hue};
    }
    if (kind == QLatin1String("lg") && !hasB && a < liveCount)
        return ImageText{channel(a).title, QStringLiteral("Ao vivo"), Shape::square, hue};
    // "pi" needs exactly one further number, which does not alter the text; "pp" ignores any that
    // follow.
    if ((kind == QLatin1String("pp") || (kind == QLatin1String("pi") && hasB && !hasC)) && a < personCount) {
        const Person p = person(a);
        return ImageText{p.name, p.department, Shape::portrait, hue};
    }
    if (kind == QLatin1String("tc") && hasB && !hasC && a < personCount && b < 3) {
        const OutsideCredit credit = outsideCredits(a).at(b);
        return ImageText{credit.title, QString::number(credit.year), Shape::portrait, hue};
    }
    return std::nullopt;
}

// Looks up fixed file names by exact, case-sensitive match and returns nothing for others. Both
// images of a row share a hue taken from the row's position, so inserting a row shifts the hues of
// those after it.
std::optional<ImageText> demoImageText(const QString &fileName)
{
    struct DemoFile {
        const char *title;
        const char *poster;
        const char *backdrop;
    };
    // The pre-home backdrop's titles and the TMDB files it asks for.
    static const DemoFile files[] = {
        {"The Boys", "2zmTngn1tYC1AvfnrFLhxeD82hz.jpg", "7cqKGQMnNabzOpi7qaIgZvQ7NGV.jpg"},
        {"Duna: Parte Dois", "1pdfLvkbY9ohJlCjQH2CZjjYVvJ.jpg", "xOMo8BRK7PfcJv9JCnx7s5hj0PX.jpg"},
        {"Fallout", "AnsSKR9LuK0T9bAOcPVA3PUvyWj.jpg", "coaPCIqQBPUZsOnJcWZFuIwAJKf.jpg"},
        {"Divertida Mente 2", "vpnVM9B6NMmQpWeZvzLvDESb2QY.jpg", "stKGOm8UyhuLPR9sZLjs5AkmncA.jpg"},
        {"Oppenheimer", "8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg", "fm6KqXpk3M2HVveHwCrBSSBaO0V.jpg"},
        {"Furiosa", "iADOJ8Zymht2JPMoy3R7xceZprc.jpg", "wNAhuOZ3Zf84jCIlrcI6JhgmY5q.jpg"},
        {"Godzilla Minus One", "hkxxMIGaiCTmrEArK7J56JTKUlB.jpg", "bWIIWhnaoWx3FTVXv6GkYDv3djL.jpg"},
        {"Challengers", "H6vke7zGiuLsz4v4RPeReb9rsv.jpg", "4CcUgdiGe83MeqJW1NyJVmZqRrF.jpg"},
        {"X-Men 97", "iBZLXjSvCmKN6Zqj9ZcjY2qdZwX.jpg", "yzrXM5DAy3zLFDNUyc6QKGvRdTf.jpg"},
        {"Planeta dos Macacos: O Reinado", "gKkl37BQuKTanygYQG1pyYgLVgf.jpg",
         "fqv8v6AycXKsivp1T5yKtLbGXce.jpg"},
        {"Shogun", "7O4iVfOMQmdCSxhOg1WnzG1AgYT.jpg", "rgpnqJLXbTBgGHJeuX0ypHJxm5P.jpg"},
        {"The Last of Us", "uKvVjHNqB5VmOrdxqAt2F7J78ED.jpg", "uDgy6hyPd82kOHh6I95FLtLnj6p.jpg"},
        {"House of the Dragon", "z2yahl2uefxDCl0nogcRBstwruJ.jpg", "etj8E2o0Bud0HkONVQPjyCkIvpv.jpg"},
        {"Ruptura", "lFf6LLrQjYldcZItzOkGmMMigP7.jpg", "npD65vPa4vvn1ZHpp3o05A5vdKT.jpg"},
    };
    for (std::size_t k = 0; k < std::size(files); ++k) {
        const DemoFile &f = files[k];
        if (fileName == QLatin1String(f.poster))
            return ImageText{QString::fromUtf8(f.title), QStringLiteral("Poster"), ImageText::Shape::portrait,
                             hash({99, k})};
        if (fileName == QLatin1String(f.backdrop))
            return ImageText{QString::fromUtf8(f.title), QStringLiteral("Imagem ilustrativa"),
                             ImageText::Shape::landscape, hash({99, k})};
    }
    return std::nullopt;
}

} // namespace telvora::standin::sample

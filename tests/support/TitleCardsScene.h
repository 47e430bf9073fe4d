/*
 * Turns plain C++ rows into QML source text. A test fills season and episode rows, the two model
 * functions write them out as ListModel text with strings quoted and booleans spelled as literals,
 * and the document function puts both texts into the carousels' properties. Everything travels as
 * text, so a quoting mistake shows only once the QML is compiled. Nothing here keeps state.
 */
#pragma once

#include "support/QmlScene.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace telvora::test {

// Rows of the title page's season and episode carousels as QML ListModels,
// the way the page's controller hands them to the carousels.

struct SeasonRow {
    int seasonNumber = 1;
    QString name;
    QString posterUrl;
    int episodeCount = 0;
    bool selected = false;
    bool watched = false;
    bool busy = false;
};

struct EpisodeRow {
    int sourceId = 1;
    QString label;
    QString subtitle;
    QString imageUrl;
    // A negative value stands for an episode not started, which is how plainEpisodes leaves its
    // rows.
    double progress = -1;
    bool selected = false;
    QString rating;
    bool watched = false;
    bool busy = false;
};

inline QString qmlString(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: done after the quotes, this step would double the backslash that
    // escapes a quote, and the QML string would end early. So a"b becomes "a\"b".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

inline QString qmlBool(bool value)
{
    // Bare literals make the role a bool; a quoted "false" would be a non-empty string, which QML
    // counts as true.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString seasonsModel(const QList<SeasonRow> &rows)
{
    QStringList elements;
    for (const SeasonRow &r : rows) {
        elements << QStringLiteral(
                        "ListElement { seasonNumber: %1; name: %2; posterUrl: %3; episodeCount: %4; "
                        "selected: %5; watched: %6; busy: %7 }")
                        .arg(r.seasonNumber)
                        .arg(qmlString(r.name), qmlString(r.posterUrl))
                        .arg(r.episodeCount)
                        .arg(qmlBool(r.selected), qmlBool(r.watched), qmlBool(r.busy));
    }
    return QStringLiteral("ListModel { %1 }").arg(elements.join(QLatin1Char('\n')));
}

inline QString episodesModel(const QList<EpisodeRow> &rows)
{
    QStringList elements;
    for (const EpisodeRow &r : rows) {
        // Progress gets three decimals and a dot whatever the locale: 0.5 gives 0.500, the default
        // gives -1.000.
        elements << QStringLiteral("ListElement { sourceId: %1; label: %2; subtitle: %3; imageUrl: %4; "
                                   "progress: %5; selected: %6; rating: %7; watched: %8; busy: %9 }")
                        .arg(r.sourceId)
                        .arg(qmlString(r.label), qmlString(r.subtitle), qmlString(r.imageUrl))
                        .arg(QString::number(r.progress, 'f', 3), qmlBool(r.selected), qmlString(r.rating),
                             qmlBool(r.watched), qmlBool(r.busy));
    }
    return QStringLiteral("ListModel { %1 }").arg(elements.join(QLatin1Char('\n')));
}

// `count` episodes of season 1, "T01 E01" on, none started, rated or chosen.
inline QList<EpisodeRow> plainEpisodes(int count)
{
    QList<EpisodeRow> rows;
    for (int i = 0; i < count; ++i) {
        EpisodeRow row;
        row.sourceId = 100 + i;
        row.label = QStringLiteral("T01 E%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        row.subtitle = QStringLiteral("Episodio %1").arg(i + 1);
        rows << row;
    }
    return rows;
}

// The season row over the episode row, 24 px in from the window's sides, on
// the page colour; `seasons` and `episodes` are ListModel documents.
inline QString carouselsDocument(const QString &seasons, const QString &episodes)
{
    // Both texts go in with one arg call, so a percent marker inside the seasons text is not taken
    // for the episodes' place.
    return QStringLiteral(
               "Rectangle {\n"
               "    color: AppTheme.pageBackground\n"
               "    Column {\n"
               "        x: 24; y: 24; width: parent.width - 48; spacing: 28\n"
               "        SeasonCarousel { objectName: 'seasons'; width: parent.width; seasons: %1 }\n"
               "        EpisodeCarousel { objectName: 'episodes'; width: parent.width; episodes: %2 }\n"
               "    }\n"
               "}\n")
        .arg(seasons, episodes);
}

} // namespace telvora::test

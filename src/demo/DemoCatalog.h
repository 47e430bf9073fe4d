#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

namespace telvora {

// One title of the pre-home backdrop's built-in catalogue.
struct DemoMediaItem {
    Q_GADGET
    QML_VALUE_TYPE(demoMediaItem)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString typeLabel MEMBER typeLabel CONSTANT)
    Q_PROPERTY(int year MEMBER year CONSTANT)
    Q_PROPERTY(double rating MEMBER rating CONSTANT)
    Q_PROPERTY(QString ratingText READ ratingText CONSTANT)
    Q_PROPERTY(QString posterUrl MEMBER posterUrl CONSTANT)
    Q_PROPERTY(QString backdropUrl MEMBER backdropUrl CONSTANT)
    Q_PROPERTY(QString kicker MEMBER kicker CONSTANT)
    Q_PROPERTY(QString tagline MEMBER tagline CONSTANT)
    Q_PROPERTY(bool hasTagline READ hasTagline CONSTANT)

public:
    QString title;
    QString typeLabel; // "Filme" or "Serie"
    int year = 0;
    double rating = 0;
    QString posterUrl;
    QString backdropUrl;
    QString kicker;
    QString tagline; // empty: none (only featured items have one)

    // The rating with one decimal, as the backdrop shows it ("8.5").
    QString ratingText() const;
    bool hasTagline() const { return !tagline.isEmpty(); }

    bool operator==(const DemoMediaItem &) const = default;
};

struct DemoMediaRow {
    QString title;
    QList<DemoMediaItem> items;
};

// The fixed demo catalogue: five featured titles and three rows of posters.
// Image addresses are TMDB's (poster at 500 px width, backdrop at original
// size) under the configured demo image host, the same title having the
// same two addresses wherever it appears.
struct DemoCatalog {
    QList<DemoMediaItem> featured;
    QList<DemoMediaRow> rows;

    // Every item of the first three rows, one row after the other.
    QList<DemoMediaItem> stripItems() const;

    // Built against `imageBaseUrl` (e.g. "https://image.tmdb.org/t/p").
    static DemoCatalog build(const QString &imageBaseUrl);
    // Built against AppConfig::current().demoImageBaseUrl.
    static DemoCatalog current();
};

} // namespace telvora

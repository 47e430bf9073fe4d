/*
 * Builds the fixed catalogue in memory from literals, joining each title's image file names to a
 * base address. current() takes the base from the configuration and passes it to build(), where
 * one lambda makes every item for both the featured list and the rows. The lambda finds images by
 * title, so a title's text is also its key in the image table. stripItems() then flattens the
 * leading rows into one list.
 */
#include "demo/DemoCatalog.h"

#include "core/AppConfig.h"

#include <QHash>

namespace telvora {

QString DemoMediaItem::ratingText() const
{
    // QString::number ignores the locale, so the separator is a dot in every language, and a
    // rating of 8 reads 8.0.
    return QString::number(rating, 'f', 1);
}

QList<DemoMediaItem> DemoCatalog::stripItems() const
{
    QList<DemoMediaItem> items;
    // Both bounds are needed: a catalogue with fewer than three rows gives what it has, and an
    // empty one gives an empty list.
    for (qsizetype i = 0; i < rows.size() && i < 3; ++i)
        items += rows[i].items;
    return items;
}

namespace {

// TMDB image file of each title: poster, backdrop.
struct ImageFiles {
    // Both pointers refer to string literals, which live as long as the program, so copying this
    // struct is cheap and leaves nothing to free.
    const char *poster;
    const char *backdrop;
};

// Keys must match the titles passed to item() in build() character for character, case and
// punctuation included.
const QHash<QString, ImageFiles> &imageFiles()
{
    // Built once, on the first call, and kept for the whole run, so the returned reference stays
    // valid.
    static const QHash<QString, ImageFiles> files = {
        {QStringLiteral("The Boys"),
         {"/2zmTngn1tYC1AvfnrFLhxeD82hz.jpg", "/7cqKGQMnNabzOpi7qaIgZvQ7NGV.jpg"}},
        {QStringLiteral("Duna: Parte Dois"),
         {"/1pdfLvkbY9ohJlCjQH2CZjjYVvJ.jpg", "/xOMo8BRK7PfcJv9JCnx7s5hj0PX.jpg"}},
        {QStringLiteral("Fallout"), {"/AnsSKR9LuK0T9bAOcPVA3PUvyWj.jpg", "/coaPCIqQBPUZsOnJcWZFuIwAJKf.jpg"}},
        {QStringLiteral("Divertida Mente 2"),
         {"/vpnVM9B6NMmQpWeZvzLvDESb2QY.jpg", "/stKGOm8UyhuLPR9sZLjs5AkmncA.jpg"}},
        {QStringLiteral("Oppenheimer"),
         {"/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg", "/fm6KqXpk3M2HVveHwCrBSSBaO0V.jpg"}},
        {QStringLiteral("Furiosa"), {"/iADOJ8Zymht2JPMoy3R7xceZprc.jpg", "/wNAhuOZ3Zf84jCIlrcI6JhgmY5q.jpg"}},
        {QStringLiteral("Godzilla Minus One"),
         {"/hkxxMIGaiCTmrEArK7J56JTKUlB.jpg", "/bWIIWhnaoWx3FTVXv6GkYDv3djL.jpg"}},
        {QStringLiteral("Challengers"),
         {"/H6vke7zGiuLsz4v4RPeReb9rsv.jpg", "/4CcUgdiGe83MeqJW1NyJVmZqRrF.jpg"}},
        {QStringLiteral("X-Men 97"),
         {"/iBZLXjSvCmKN6Zqj9ZcjY2qdZwX.jpg", "/yzrXM5DAy3zLFDNUyc6QKGvRdTf.jpg"}},
        {QStringLiteral("Planeta dos Macacos: O Reinado"),
         {"/gKkl37BQuKTanygYQG1pyYgLVgf.jpg", "/fqv8v6AycXKsivp1T5yKtLbGXce.jpg"}},
        {QStringLiteral("Shogun"), {"/7O4iVfOMQmdCSxhOg1WnzG1AgYT.jpg", "/rgpnqJLXbTBgGHJeuX0ypHJxm5P.jpg"}},
        {QStringLiteral("The Last of Us"),
         {"/uKvVjHNqB5VmOrdxqAt2F7J78ED.jpg", "/uDgy6hyPd82kOHh6I95FLtLnj6p.jpg"}},
        {QStringLiteral("House of the Dragon"),
         {"/z2yahl2uefxDCl0nogcRBstwruJ.jpg", "/etj8E2o0Bud0HkONVQPjyCkIvpv.jpg"}},
        {QStringLiteral("Ruptura"), {"/lFf6LLrQjYldcZItzOkGmMMigP7.jpg", "/npD65vPa4vvn1ZHpp3o05A5vdKT.jpg"}},
    };
    return files;
}

} // namespace

DemoCatalog DemoCatalog::build(const QString &imageBaseUrl)
{
    QString base = imageBaseUrl;
    // The size parts added below begin with their own slash, so a base ending in two slashes loses
    // both here.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);

    // Captures base by reference, so the trimming above must be finished before the first call.
    // The tagline may be left out, which leaves the item's tagline empty.
    const auto item = [&base](const char *title, const char *type, int year, double rating,
                              const char *kicker, const char *tagline = nullptr) {
        DemoMediaItem it;
        it.title = QString::fromUtf8(title);
        it.typeLabel = QString::fromUtf8(type);
        it.year = year;
        it.rating = rating;
        it.kicker = QString::fromUtf8(kicker);
        if (tagline)
            it.tagline = QString::fromUtf8(tagline);
        // A title missing from the table gives two null pointers; fromLatin1 turns them into empty
        // text, and the addresses then end at the size part.
        const ImageFiles files = imageFiles().value(it.title);
        it.posterUrl = base + QStringLiteral("/w500") + QString::fromLatin1(files.poster);
        it.backdropUrl = base + QStringLiteral("/original") + QString::fromLatin1(files.backdrop);
        return it;
    };

    DemoCatalog c;
    // Year and rating are written again for the same titles in the rows below, so a change to one
    // must be made in both places. The kicker differs on purpose of place: Fallout has
    // "Lancamentos" here and "Serie" in its row.
    c.featured = {
        item("The Boys", "Serie", 2019, 8.5, "Series populares", "Series em alta para abrir a noite."),
        item("Duna: Parte Dois", "Filme", 2024, 8.2, "Filmes em destaque", "Grandes mundos, grandes telas."),
        item("Fallout", "Serie", 2024, 8.3, "Lancamentos", "Novas historias para descobrir."),
        item("Divertida Mente 2", "Filme", 2024, 7.6, "Filmes em destaque",
             "Para assistir junto, no seu tempo."),
        item("Oppenheimer", "Filme", 2023, 8.1, "Filmes em destaque", "Cinema com peso de evento."),
    };
    // Row order is strip order: these rows give 6 + 4 + 4 = 14 posters. A fourth row would not
    // reach the strip.
    c.rows = {
        {QStringLiteral("Filmes em destaque"),
         {
             item("Duna: Parte Dois", "Filme", 2024, 8.2, "Ficcao"),
             item("Oppenheimer", "Filme", 2023, 8.1, "Drama"),
             item("Divertida Mente 2", "Filme", 2024, 7.6, "Animacao"),
             item("Furiosa", "Filme", 2024, 7.5, "Acao"),
             item("Godzilla Minus One", "Filme", 2023, 7.6, "Acao"),
             item("Challengers", "Filme", 2024, 7.1, "Drama"),
         }},
        {QStringLiteral("Lancamentos"),
         {
             item("Fallout", "Serie", 2024, 8.3, "Serie"),
             item("X-Men 97", "Serie", 2024, 8.6, "Animacao"),
             item("Planeta dos Macacos: O Reinado", "Filme", 2024, 7.1, "Aventura"),
             item("Shogun", "Serie", 2024, 8.6, "Drama"),
         }},
        {QStringLiteral("Series populares"),
         {
             item("The Boys", "Serie", 2019, 8.5, "Serie"),
             item("The Last of Us", "Serie", 2023, 8.6, "Drama"),
             item("House of the Dragon", "Serie", 2022, 8.4, "Fantasia"),
             item("Ruptura", "Serie", 2022, 8.4, "Suspense"),
         }},
    };
    return c;
}

DemoCatalog DemoCatalog::current()
{
    // Builds a new catalogue on each call, so a copy taken earlier keeps the addresses of the
    // configuration it was built with.
    return build(AppConfig::current().demoImageBaseUrl);
}

} // namespace telvora

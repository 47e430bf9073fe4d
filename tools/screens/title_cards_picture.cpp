// Draws the title page's season and episode rows to one PNG file, to look
// at them: five seasons (one chosen, one watched, one without a poster) over
// eight episodes (started, played to the end but not watched, watched, busy,
// rated, chosen, without a thumbnail), the pointer on the third episode's
// watched toggle with its tooltip out. Not a test.
//
//     title_cards_picture [file]     (default /tmp/title_cards.png)

#include "support/TitleCardsScene.h"

#include "service/image/LocalImageCacheService.h"
#include "support/SceneWaits.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickStyle>
#include <QTemporaryDir>

using namespace telvora;
using test::EpisodeRow;
using test::SeasonRow;

namespace {

// A picture standing in for a poster or a thumbnail: a diagonal gradient of
// `hue` with `caption` large in its middle, stored in the image cache as the
// file of `url`, so the cards find it without a download.
bool cachePicture(const QString &url, const QString &bucket, QSize size, int hue, const QString &caption)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 120, 170));
    gradient.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 60));
    painter.fillRect(image.rect(), gradient);
    QFont font;
    font.setPixelSize(size.height() / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    painter.end();
    const QString path = LocalImageCacheService::_fileFor(url, bucket);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/title_cards.png");
    const QTemporaryDir cacheRoot;
    qputenv("APPDATA", cacheRoot.path().toUtf8());

    QList<SeasonRow> seasons;
    const QList<int> seasonEpisodes{10, 8, 12, 6, 9};
    for (int i = 0; i < 5; ++i) {
        SeasonRow row;
        row.seasonNumber = i + 1;
        row.name = QStringLiteral("Temporada %1").arg(i + 1);
        row.episodeCount = seasonEpisodes[i];
        row.selected = i == 1;
        row.watched = i == 0;
        if (i != 4) {
            row.posterUrl = QStringLiteral("http://127.0.0.1:9/season%1.png").arg(i + 1);
            if (!cachePicture(row.posterUrl, LocalImageCacheService::seasonPosters, QSize(400, 600),
                              200 + 30 * i, QStringLiteral("T%1").arg(i + 1)))
                return 1;
        }
        seasons << row;
    }

    QList<EpisodeRow> episodes = test::plainEpisodes(8);
    for (int i = 0; i < episodes.size(); ++i) {
        EpisodeRow &row = episodes[i];
        row.label = QStringLiteral("T02 E%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        row.subtitle =
            QStringLiteral("Um titulo de episodio bem longo para caber numa linha so %1").arg(i + 1);
        if (i != 6) {
            row.imageUrl = QStringLiteral("http://127.0.0.1:9/episode%1.png").arg(i + 1);
            if (!cachePicture(row.imageUrl, LocalImageCacheService::thumbnails, QSize(640, 360), 10 + 25 * i,
                              QStringLiteral("E%1").arg(i + 1)))
                return 1;
        }
    }
    episodes[0].progress = 0.35; // started
    episodes[0].rating = QStringLiteral("8.4");
    episodes[1].progress = 1.0; // played to the end, not marked
    episodes[1].selected = true;
    episodes[1].rating = QStringLiteral("7.9");
    episodes[2].watched = true; // under the pointer
    episodes[3].watched = true;
    episodes[3].busy = true;
    episodes[4].progress = 0.0;
    episodes[4].subtitle = QString();

    test::QmlScene scene;
    if (!scene.load(test::carouselsDocument(test::seasonsModel(seasons), test::episodesModel(episodes)),
                    QSize(1280, 720)))
        return 1;
    QQuickItem *episodeRow = scene.find(u"episodes");
    QList<QQuickItem *> cards = scene.findAll(u"episodeCard", episodeRow);
    std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    if (cards.size() < 3)
        return 1;
    QQuickItem *toggle = scene.find(u"watchedToggle", cards[2]);
    test::hoverOver(scene.window(), cards[2]);
    test::hoverOver(scene.window(), toggle);

    const bool settled = test::spinUntil([&] { return scene.find(u"shimmer") == nullptr; }, 10000)
        && test::spinUntil([&] { return test::firstShownInWindow(scene.window(), u"sectionArrowRight"); },
                           3000)
        && test::waitForQuiet(scene.window(), 800, 10000) && test::waitForFrame(scene.window());
    if (!settled)
        qWarning("the scene did not come to rest");
    const QImage picture = scene.window()->grabWindow();
    if (picture.isNull() || !picture.save(file)) {
        qCritical("could not write %s", qPrintable(file));
        return 1;
    }
    qInfo("%s", qPrintable(file));
    return settled ? 0 : 1;
}

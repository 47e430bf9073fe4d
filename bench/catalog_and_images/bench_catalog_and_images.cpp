// What the client's own layers cost over the plain Qt work beneath them:
// - a catalog page (48 items, as the home asks for, and 2,000 items) parsed
//   into CatalogItemModel values, against QJsonDocument::fromJson of the same
//   bytes;
// - an image-cache hit (address to decoded image), against reading and
//   decoding the same file directly.
// Each pair runs in the same process, one after the other, and the ratios are
// printed at the end.

#include "model/JsonReader.h"
#include "model/catalog/CatalogItemModel.h"
#include "service/api/ApiHandler.h"
#include "service/image/LocalImageCacheService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <map>
#include <optional>
#include <string>

using namespace telvora;

namespace {

const QString bucket = LocalImageCacheService::posters;
const QString posterAddress = QStringLiteral(
    "https://image.tmdb.org/t/p/w342/8Gxv8gSFCU0XGDykEGv7zR1n2ua.jpg");

// A catalog answer as the gateway sends it: the envelope, then a page of
// titles with the fields the server fills (a few of them null, as for titles
// not yet enriched).
QByteArray catalogAnswer(int count)
{
    static const char *genres[] = {"Acao", "Drama", "Comedia", "Terror", "Documentario", "Infantil"};
    static const char *kinds[] = {"movie", "series", "movie", "live"};
    QRandomGenerator random(4242);
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        QJsonObject item;
        const bool enriched = i % 7 != 3;
        item.insert(QStringLiteral("id"), 100000 + i);
        item.insert(QStringLiteral("content_type"), QLatin1String(kinds[i % 4]));
        item.insert(QStringLiteral("title"),
                    QStringLiteral("O Titulo Numero %1: Uma Historia de Verao (Dublado)").arg(i));
        item.insert(QStringLiteral("release_year"), enriched ? QJsonValue(1980 + i % 45) : QJsonValue());
        item.insert(QStringLiteral("tmdb_id"), enriched ? QJsonValue(500000 + i * 13) : QJsonValue());
        item.insert(QStringLiteral("tmdb_rating"),
                    enriched ? QJsonValue(double(random.bounded(10, 95)) / 10.0) : QJsonValue());
        // Posters from TMDB, backdrops as server paths (made absolute by the model).
        const QString poster =
            QStringLiteral("https://image.tmdb.org/t/p/w342/p%1Gxv8gSFCU0XGDyk.jpg").arg(i);
        const QString backdrop = QStringLiteral("/uploads/backdrops/%1/b-original.jpg").arg(i);
        item.insert(QStringLiteral("poster_url"), enriched ? QJsonValue(poster) : QJsonValue());
        item.insert(QStringLiteral("backdrop_url"), enriched ? QJsonValue(backdrop) : QJsonValue());
        item.insert(QStringLiteral("category_name"), QLatin1String(genres[i % 6]));
        item.insert(QStringLiteral("ambiguity_status"), QStringLiteral("normal"));
        item.insert(QStringLiteral("source_count"), 1 + i % 3);
        item.insert(QStringLiteral("first_seen_at"),
                    QStringLiteral("2025-11-%1 20:14:05").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        item.insert(QStringLiteral("progress_percent"), i % 5 == 0 ? QJsonValue(37.5) : QJsonValue());
        item.insert(QStringLiteral("completed_at"), QJsonValue());
        item.insert(QStringLiteral("is_watched"), i % 11 == 0);
        item.insert(QStringLiteral("is_favorite"), i % 9 == 0);
        items.append(item);
    }
    QJsonObject dados;
    dados.insert(QStringLiteral("items"), items);
    dados.insert(QStringLiteral("offset"), 0);
    dados.insert(QStringLiteral("limit"), count);
    dados.insert(QStringLiteral("total"), count * 3);
    QJsonObject envelope;
    envelope.insert(QStringLiteral("status"), QStringLiteral("success"));
    envelope.insert(QStringLiteral("dados"), dados);
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QList<CatalogItemModel> itemsOf(const QJsonObject &dados)
{
    const JsonReader page(dados, QStringLiteral("player_catalog_listar"));
    return page.requiredObjectList<CatalogItemModel>(QStringLiteral("items"), &CatalogItemModel::fromJson);
}

void plainParse(benchmark::State &state, QByteArray bytes)
{
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
}

void modelParse(benchmark::State &state, QByteArray bytes)
{
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        const JsonReader envelope(document.object(), QStringLiteral("envelope"));
        QList<CatalogItemModel> items = itemsOf(envelope.requiredObject(QStringLiteral("dados")));
        benchmark::DoNotOptimize(items);
    }
}

// The whole way of an answer's body in the client: strict UTF-8, envelope
// checks, then the models. For information; the gateway is not the model layer.
void gatewayParse(benchmark::State &state, QByteArray bytes)
{
    for (auto _ : state) {
        QList<CatalogItemModel> items = itemsOf(
            ApiHandler::validateRawGatewayResponse(bytes, QStringLiteral("player_catalog_listar"), 200));
        benchmark::DoNotOptimize(items);
    }
}

// A poster-like picture: smooth shading with grain, so that it compresses
// and decodes like a photograph rather than a flat colour.
QByteArray posterJpeg()
{
    QImage image(342, 513, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24));
            line[x] = qRgb((x * 255 / 342 + grain) % 256, (y * 255 / 513 + grain) % 256,
                           ((x + y) * 128 / 855 + 60 + grain) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QImage decodeFile(const QString &path)
{
    QImageReader reader(path);
    return reader.read();
}

QCoro::Task<> lookUpInto(QString url, std::optional<QString> *out, bool *done)
{
    *out = co_await LocalImageCacheService().getImage(url, bucket);
    *done = true;
}

// A hit never waits, so the lookup is over when the call returns; events are
// processed only should it ever suspend.
std::optional<QString> lookUp(const QString &url)
{
    std::optional<QString> file;
    bool done = false;
    lookUpInto(url, &file, &done);
    while (!done)
        QCoreApplication::processEvents();
    return file;
}

void directRead(benchmark::State &state, QString path)
{
    for (auto _ : state) {
        QImage image = decodeFile(path);
        benchmark::DoNotOptimize(image);
    }
}

void cacheHit(benchmark::State &state, QString url)
{
    for (auto _ : state) {
        const std::optional<QString> file = lookUp(url);
        QImage image = file ? decodeFile(*file) : QImage();
        benchmark::DoNotOptimize(image);
    }
    if (!lookUp(url))
        state.SkipWithError("the cache did not hit");
}

// Keeps each benchmark's time per iteration (the median when it was
// repeated) while printing as usual.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                singles[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::optional<double> time(const std::string &name) const
    {
        if (const auto it = medians.find(name); it != medians.end())
            return it->second;
        if (const auto it = singles.find(name); it != singles.end())
            return it->second;
        return std::nullopt;
    }

private:
    std::map<std::string, double> medians;
    std::map<std::string, double> singles;
};

} // namespace

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // Keep freed memory in the process, as a running program's heap does.
    // Otherwise glibc hands the top of the heap back after every round and
    // each round pays page faults that depend on the order of its frees
    // rather than on the work compared (both sides alike).
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
#endif
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);

    QTemporaryDir root;
    qputenv("APPDATA", root.path().toUtf8());
    const QString posterFile = LocalImageCacheService::_fileFor(posterAddress, bucket);
    QDir().mkpath(QFileInfo(posterFile).absolutePath());
    {
        QFile file(posterFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(posterJpeg()) <= 0) {
            std::fprintf(stderr, "cannot write the poster file\n");
            return 1;
        }
    }

    struct Pair {
        std::string label, ours, plain;
    };
    std::vector<Pair> pairs;
    for (int count : {48, 2000}) {
        const QByteArray bytes = catalogAnswer(count);
        const std::string n = std::to_string(count);
        benchmark::RegisterBenchmark(("catalog_plain/" + n).c_str(), plainParse, bytes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("catalog_model/" + n).c_str(), modelParse, bytes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("catalog_gateway/" + n).c_str(), gatewayParse, bytes)
            ->Unit(benchmark::kMicrosecond);
        pairs.push_back({"catalog page " + n + ": model/plain", "catalog_model/" + n, "catalog_plain/" + n});
        pairs.push_back(
            {"catalog page " + n + ": gateway+model/plain", "catalog_gateway/" + n, "catalog_plain/" + n});
    }
    benchmark::RegisterBenchmark("image_direct", directRead, posterFile)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("image_cache_hit", cacheHit, posterAddress)->Unit(benchmark::kMicrosecond);
    pairs.push_back({"image cache hit: cache/direct", "image_cache_hit", "image_direct"});

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (const Pair &pair : pairs) {
        const std::optional<double> ours = reporter.time(pair.ours);
        const std::optional<double> plain = reporter.time(pair.plain);
        if (!ours || !plain || *plain <= 0)
            continue;
        std::printf("%s = %.2f\n", pair.label.c_str(), *ours / *plain);
    }
    return 0;
}

// Generated images: the catalog's posters, backdrops, logos, season posters,
// episode thumbnails and person photos (under /imagens/ as the server's own
// copies and under /t/p/ as TMDB-like originals, including the files of the
// pre-home demo catalogue), and the avatar service (/avatars/). Each image is
// drawn once, on its first request, and kept in the cache folder.

#include "catalog/CatalogEndpoints.h"
#include "catalog/SampleCatalog.h"
#include "core/Router.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>

// Turns image addresses into pictures drawn on the spot and serves them over three GET routes.
// Each route checks the path against a strict pattern, derives a description and a size from it,
// and hands ImageCache::serve a callback that runs on a cache miss. The routes share one cache
// object, whose state is entirely on disk. A cached file is returned as it stands, so a change to
// the drawing code shows up just for files that are not yet in the folder.
Q_LOGGING_CATEGORY(lcImages, "telvora.standin.images")

namespace telvora::standin::catalog {

namespace {

using sample::ImageText;
using Shape = ImageText::Shape;

HttpResponse notFound()
{
    return HttpResponse::bytes(404, "Recurso nao encontrado.", "text/plain; charset=utf-8");
}

// Text needs the font database, which only a QGuiApplication brings; without
// one the image keeps its colours and shapes.
bool canDrawText()
{
    // The cast gives null for a plain QCoreApplication and also when no application object exists,
    // so both cases skip the text.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// Translates a size token into pixels for the given shape. An unknown token gives an invalid
// QSize, which isEmpty() reports as empty and the routes answer with 404.
QSize sizeFor(const QString &token, Shape shape)
{
    static const QRegularExpression widthToken(QStringLiteral("^w(\\d{2,4})$"));
    int width = 0;
    if (token == QLatin1String("original")) {
        width = shape == Shape::landscape ? 1280 : (shape == Shape::square ? 512 : 780);
    } else if (token == QLatin1String("h632")) {
        // This token fixes the height, so the widths are chosen to lead back to it: 1124 * 9 / 16
        // = 632 and, rounded down, 421 * 3 / 2 = 631.
        width = shape == Shape::landscape ? 1124 : (shape == Shape::square ? 632 : 421);
    } else {
        const QRegularExpressionMatch m = widthToken.match(token);
        if (!m.hasMatch())
            return {};
        width = m.captured(1).toInt();
        // The fixed list limits how many files one code can produce: "w200" fits the pattern but
        // is refused here.
        static const QList<int> widths{45, 92, 154, 185, 300, 342, 500, 780, 1280};
        if (!widths.contains(width))
            return {};
    }
    // Integer division rounds down: w185 becomes 185 x 277 as a portrait and 185 x 104 as a
    // landscape.
    switch (shape) {
    case Shape::portrait: return {width, width * 3 / 2};
    case Shape::landscape: return {width, width * 9 / 16};
    case Shape::square: break;
    }
    return {width, width};
}

// Wraps the hue because fromHsv takes 0 to 359: hue 300 with a shift of 90 becomes 30.
QColor tint(quint64 hue, int saturation, int value, int shift = 0)
{
    return QColor::fromHsv(int((hue + quint64(shift)) % 360), saturation, value);
}

QImage drawCard(const ImageText &text, QSize size)
{
    // This format has no transparency and its pixels start out undefined, so the gradient has to
    // fill the whole rectangle before anything else is drawn.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QLinearGradient ground(0, 0, w * 0.3, h);
    ground.setColorAt(0, tint(text.hue, 170, 150));
    ground.setColorAt(1, tint(text.hue, 200, 35, 40));
    p.fillRect(image.rect(), ground);
    // A few soft circles so that two images of one title never look flat.
    p.setPen(Qt::NoPen);
    // Each circle reads other bits of the hue for its horizontal place, so the layout is stable
    // for a title. Hue 200 gives 200 % 3 = 2, then 12 % 3 = 0, then 0, which puts the centres at
    // 0.8, 0.2 and 0.2 of the width.
    for (int k = 0; k < 3; ++k) {
        QColor c = tint(text.hue, 120, 230, 90 * (k + 1));
        c.setAlpha(40);
        p.setBrush(c);
        const qreal r = std::min(w, h) * (0.35 + 0.15 * k);
        const qreal cx = w * (0.2 + 0.3 * ((text.hue >> (4 * k)) % 3));
        const qreal cy = h * (0.25 + 0.25 * k);
        p.drawEllipse(QPointF(cx, cy), r, r);
    }
    if (!canDrawText())
        return image;

    const qreal margin = std::max<qreal>(4, w * 0.07);
    QFont titleFont(QStringLiteral("DejaVu Sans"));
    titleFont.setBold(true);
    // Landscape cards scale the text by height, as their width would make it too large: 1280 x 720
    // gives 79 pixels for the title and 35 for the caption. The lower limits of 8 and 6 apply to
    // the smallest sizes.
    titleFont.setPixelSize(std::max(8, int((text.shape == Shape::landscape ? h : w) * 0.11)));
    QFont captionFont(QStringLiteral("DejaVu Sans"));
    captionFont.setPixelSize(std::max(6, titleFont.pixelSize() * 45 / 100));

    p.setPen(QColor(255, 255, 255, 150));
    p.setFont(captionFont);
    p.drawText(QRectF(margin, margin * 0.6, w - 2 * margin, captionFont.pixelSize() * 1.6),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TELVORA"));

    p.setPen(Qt::white);
    p.setFont(titleFont);
    const QRectF titleBox(margin, h * 0.2, w - 2 * margin, h * 0.6);
    p.drawText(titleBox, Qt::AlignCenter | Qt::TextWordWrap, text.title);

    // A caption made of spaces alone counts as none.
    if (!text.caption.trimmed().isEmpty()) {
        p.setFont(captionFont);
        p.setPen(QColor(255, 255, 255, 200));
        p.drawText(QRectF(margin, h - margin - captionFont.pixelSize() * 2.2, w - 2 * margin,
                          captionFont.pixelSize() * 2.2),
                   Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, text.caption);
    }
    return image;
}

// The letter on an avatar: for seeds like "login-Name-..." the profile
// name's initial, else the seed's own.
QString avatarInitial(const QString &seed)
{
    // "login-Maria-3" takes "Maria" and gives "M"; a seed without a dash uses its first part. An
    // empty seed has no parts, so value(0) yields an empty text and the result is "?".
    const QStringList parts = seed.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString source = parts.size() >= 2 ? parts.at(1) : parts.value(0);
    // Skips leading punctuation and also emoji, whose surrogate halves are neither letters nor
    // digits.
    for (const QChar c : source) {
        if (c.isLetterOrNumber())
            return QString(c).toUpper();
    }
    return QStringLiteral("?");
}

QImage drawAvatar(const QString &style, const QString &seed, int size)
{
    const QByteArray digest = QCryptographicHash::hash((style + QLatin1Char('|') + seed).toUtf8(),
                                                       QCryptographicHash::Sha1);
    // The cast matters because char may be signed, which would make the hue wrong for bytes above
    // 127. Bytes 0 to 255 map to hues 0 to 358.
    const quint64 hue = quint8(digest[0]) * 360 / 256;
    QImage image(size, size, QImage::Format_ARGB32);
    // Clears the undefined pixels and leaves the corners outside a round outline transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, size, size);
    ground.setColorAt(0, tint(hue, 150, 230));
    ground.setColorAt(1, tint(hue, 200, 140, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    // The style decides the outline, the seed the colours.
    const quint8 shapeKind = quint8(QCryptographicHash::hash(style.toUtf8(), QCryptographicHash::Md5)[0]) % 3;
    // 0 is a circle, 1 a rounded square and 2 a plain square. Only the style is hashed for this,
    // so all avatars of one style share an outline.
    if (shapeKind == 0)
        p.drawEllipse(QRectF(0, 0, size, size));
    else if (shapeKind == 1)
        p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    else
        p.drawRect(QRectF(0, 0, size, size));
    QColor dot = tint(hue, 80, 255, 180);
    dot.setAlpha(90);
    p.setBrush(dot);
    // The second digest byte places the dot between 0.20 and 0.79 of the width: byte 200 gives 0.2
    // + 20 / 100 = 0.40. It is drawn before the letter, which therefore stays on top.
    p.drawEllipse(QPointF(size * (0.2 + (quint8(digest[1]) % 60) / 100.0), size * 0.8), size * 0.16,
                  size * 0.16);
    if (canDrawText()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(std::max(6, size * 48 / 100));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, avatarInitial(seed));
    }
    return image;
}

// Keeps nothing in memory but the folder path, so serve() can be const and the files are the whole
// cache.
class ImageCache
{
public:
    explicit ImageCache(QString folder)
        : m_folder(std::move(folder))
    {
    }

    // The cached file at `relative` (safe characters only), drawing it with
    // `draw` when it is missing.
    HttpResponse serve(const QString &relative, bool jpeg, const std::function<QImage()> &draw) const
    {
        // The relative path is not checked here. Callers build it from captures that cannot
        // contain dots or slashes, or from a hex digest.
        const QString path = QDir(m_folder).filePath(relative);
        const QByteArray type = jpeg ? "image/jpeg" : "image/png";
        // size() is 0 for a missing file too, so one test covers both absent and empty files, and
        // an empty one is drawn again.
        if (QFileInfo(path).size() > 0)
            return HttpResponse::file(path, type);
        const QImage image = draw();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Encoding goes to memory first, so the answer does not depend on the disk, and a failure
        // here leaves no file behind.
        if (!image.save(&buffer, jpeg ? "JPEG" : "PNG", jpeg ? 85 : -1)) {
            qCWarning(lcImages) << "cannot encode an image";
            return HttpResponse::bytes(500, "Falha ao gerar a imagem.", "text/plain; charset=utf-8");
        }
        // Another stand-in sharing the folder may write the same file; the
        // rename makes either whole copy the one that stays.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        // A QSaveFile that is not committed leaves the target untouched. Failing to store is just
        // logged: the client still gets the image, and the next request draws it again.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            qCWarning(lcImages) << "cannot keep a generated image in the cache";
        return HttpResponse::bytes(200, bytes, type);
    }

private:
    QString m_folder;
};

// Decides by the extension and by what Qt can write. Without a JPEG writer even a ".jpg" address
// is answered with PNG data, and the content type follows the real format, not the address.
bool wantsJpeg(const QString &extension)
{
    static const bool canWrite = QImageWriter::supportedImageFormats().contains("jpeg");
    return canWrite && (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"));
}

} // namespace

void registerImageRoutes(Router &router, const QString &cacheFolder)
{
    // Each route captures the pointer by value, which keeps the cache alive after this function
    // returns.
    const auto cache = std::make_shared<ImageCache>(QDir(cacheFolder).filePath(QStringLiteral("images")));

    // /imagens/<size>/<code>.png: the server's own copies.
    router.addRaw(
        "GET", QStringLiteral("/imagens/"),
        [cache](const HttpRequest &req) {
            static const QRegularExpression route(
                QStringLiteral("^/imagens/([a-z0-9]{2,8})/([a-z]{2}[0-9x]{1,16})\\.png$"));
            const QRegularExpressionMatch m = route.match(req.path);
            if (!m.hasMatch())
                return notFound();
            const auto text = sample::imageText(m.captured(2));
            if (!text)
                return notFound();
            const QSize size = sizeFor(m.captured(1), text->shape);
            if (size.isEmpty())
                return notFound();
            // Capturing by reference is fine because serve() calls the callback before it returns.
            return cache->serve(QStringLiteral("copies/%1/%2.png").arg(m.captured(1), m.captured(2)), false,
                                [&] { return drawCard(*text, size); });
        },
        true);

    // /t/p/<size>/<file>: the TMDB image host's layout, for the catalog's
    // TMDB addresses and the pre-home demo catalogue alike.
    router.addRaw(
        "GET", QStringLiteral("/t/p/"),
        [cache](const HttpRequest &req) {
            static const QRegularExpression route(
                QStringLiteral("^/t/p/([a-z0-9]{2,8})/([A-Za-z0-9_-]{1,64})\\.(jpg|jpeg|png|webp)$"));
            const QRegularExpressionMatch m = route.match(req.path);
            if (!m.hasMatch())
                return notFound();
            const QString name = m.captured(2);
            const QString extension = m.captured(3);
            // Lookup goes from specific to general: a catalog code, then a demo file name with its
            // extension, then a made-up card. Unlike /imagens/, an unknown name therefore gets a
            // picture; an unknown size is still refused.
            std::optional<ImageText> text = sample::imageText(name);
            if (!text)
                text = sample::demoImageText(name + QLatin1Char('.') + extension);
            if (!text) {
                // Any other file still gets a picture, named after itself.
                const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
                const bool wide = m.captured(1) == QLatin1String("original")
                    || m.captured(1) == QLatin1String("w780") || m.captured(1) == QLatin1String("w1280");
                text = ImageText{name, QStringLiteral("Imagem ilustrativa"),
                                 wide ? Shape::landscape : Shape::portrait, quint8(digest[0]) * 360ULL / 256};
            }
            const QSize size = sizeFor(m.captured(1), text->shape);
            if (size.isEmpty())
                return notFound();
            const bool jpeg = wantsJpeg(extension);
            // "jpg" and "jpeg" share one cached file, and so do "png" and "webp", because the
            // stored name follows the encoded format.
            return cache->serve(
                QStringLiteral("tmdb/%1/%2.%3")
                    .arg(m.captured(1), name, jpeg ? QStringLiteral("jpg") : QStringLiteral("png")),
                jpeg, [&] { return drawCard(*text, size); });
        },
        true);

    // /avatars/<style>/png?seed=<seed>&size=<n>: the avatar service.
    router.addRaw(
        "GET", QStringLiteral("/avatars/"),
        [cache](const HttpRequest &req) {
            static const QRegularExpression route(QStringLiteral("^/avatars/([a-z0-9-]{1,32})/png$"));
            const QRegularExpressionMatch m = route.match(req.path);
            if (!m.hasMatch())
                return notFound();
            const QString style = m.captured(1);
            const QString seed = req.query.queryItemValue(QStringLiteral("seed"), QUrl::FullyDecoded);
            if (seed.size() > 256)
                return notFound();
            // Starts as true so that a missing size falls back to 96, while "size=abc" fails the
            // conversion and gets a 400.
            bool sizeOk = true;
            int size = 96;
            if (req.query.hasQueryItem(QStringLiteral("size")))
                size = req.query.queryItemValue(QStringLiteral("size")).toInt(&sizeOk);
            if (!sizeOk || size < 16 || size > 512)
                return HttpResponse::bytes(400, "Tamanho invalido.", "text/plain; charset=utf-8");
            // The seed is any text: the file is named by its digest.
            const QString key = QString::fromLatin1(
                QCryptographicHash::hash((style + QLatin1Char('\n') + seed).toUtf8(),
                                         QCryptographicHash::Sha1)
                    .toHex());
            // The size is part of the name, so each size of an avatar has its own file.
            return cache->serve(QStringLiteral("avatars/%1-%2-%3.png").arg(style, key).arg(size), false,
                                [&] { return drawAvatar(style, seed, size); });
        },
        true);
}

} // namespace telvora::standin::catalog

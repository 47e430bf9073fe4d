/*
 * Turns player, catalog and cast values into the texts, icons, seek positions and layout decisions
 * of the player screen. The functions work from their arguments and touch neither player nor
 * window; WheelNotches alone keeps state, the partial notch left between calls. Larger results are
 * built from smaller ones: the title from the episode code, the diagnostic panel from the time and
 * speed texts. The next-episode card's pointer test uses the same rectangle function that gives
 * its place, so both agree on where the card is.
 */
#include "controller/player/PlayerRules.h"

#include "core/Failure.h"
#include "platform/cast/CastTypes.h"
#include "platform/media/StreamAddress.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace telvora::player_rules {

QString _format(milliseconds duration)
{
    // Fractions are cut, not rounded, so 59,999 ms reads 0:59. Clamping before the split keeps a
    // negative duration from giving negative minutes and seconds.
    const qint64 total = std::max<qint64>(0, duration.count() / 1000);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    // The leading unit is not padded, the ones after it are: 3,725,000 ms gives 1:02:05 and
    // 725,000 ms gives 12:05.
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

bool _isLive(const CatalogItemModel &item, milliseconds duration)
{
    // 999 ms still counts as live and 1,000 ms does not, while a channel stays live whatever
    // duration the player reports.
    return item.contentType == QLatin1String("live") || duration < std::chrono::seconds(1);
}

std::optional<QString> _episodeCode(const CatalogSourceModel &source)
{
    if (!source.seasonNumber || !source.episodeNumber)
        return std::nullopt;
    // Two digits is a minimum, not a limit: season 1, episode 112 gives S01E112.
    return QStringLiteral("S%1E%2")
        .arg(*source.seasonNumber, 2, 10, QLatin1Char('0'))
        .arg(*source.episodeNumber, 2, 10, QLatin1Char('0'));
}

QString _displayTitle(const CatalogItemModel &item, const CatalogSourceModel &source)
{
    if (item.contentType == QLatin1String("series")) {
        const std::optional<QString> code = _episodeCode(source);
        // A missing title and a blank one both become empty text here, so the cases below need a
        // single test for either.
        const QString title = source.episodeTitle.value_or(QString()).trimmed();
        if (code && !title.isEmpty())
            return *code + QStringLiteral(" - ") + title;
        if (code)
            return *code;
        if (!title.isEmpty())
            return title;
    }
    if (source.episodeTitle && !source.episodeTitle->isEmpty())
        return *source.episodeTitle;
    return item.title;
}

milliseconds _boundDuration(milliseconds target, milliseconds duration)
{
    if (target < milliseconds(0))
        return milliseconds(0);
    // The upper bound applies just to a known duration; with zero as the limit, every forward seek
    // would collapse to the start.
    if (duration > milliseconds(0) && target > duration)
        return duration;
    return target;
}

double nextSpeedStep(double speed)
{
    for (const double step : speedSteps) {
        // The margin keeps a speed stored slightly low from finding its own step again: 0.995
        // moves on to 1.25, not to 1.0. From 2.0 nothing is higher, so the loop ends and the cycle
        // restarts at 0.5.
        if (step > speed + 0.01)
            return step;
    }
    return speedSteps[0];
}

namespace {

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

} // namespace

QString speedLabel(double speed)
{
    if (isWhole(speed))
        return QString::number(qint64(std::llround(speed))) + QLatin1Char('x');
    return QString::number(speed, 'f', 2) + QLatin1Char('x');
}

QString diagnosticSpeedLabel(double speed)
{
    // The shortest text that reads back as the value, with at least one
    // decimal (1.0, 1.25, 0.5).
    QString text = QString::number(speed, 'g', 15);
    // The 'g' format drops trailing zeros, so 1 arrives as "1" and gains ".0". Text with an
    // exponent is left alone, since a suffix after it would no longer read as a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

qint64 wholeSeconds(milliseconds duration)
{
    return duration.count() / 1000;
}

qint64 secondsLeft(milliseconds position, milliseconds duration)
{
    if (duration <= milliseconds(0))
        return 0;
    // The difference is taken before fractions are cut: 9,500 ms into 10,000 ms leaves 500 ms and
    // gives 0, where subtracting whole seconds would give 1. A position past the end turns
    // negative and is raised to 0.
    return std::max<qint64>(0, wholeSeconds(duration - position));
}

QString relativeSeekMessage(milliseconds step)
{
    // The number is made positive because the sign is written separately; -30,000 ms gives "-30
    // segundos".
    const qint64 seconds = std::abs(step.count()) / 1000;
    return QStringLiteral("%1%2 segundos")
        .arg(step < milliseconds(0) ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(seconds);
}

QString keyboardSeekMessage(milliseconds total)
{
    const qint64 seconds = std::abs(total.count()) / 1000;
    return QStringLiteral("%1%2")
        .arg(total < milliseconds(0) ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(seconds);
}

QString _brand(const CastDeviceModel &device)
{
    // Capability comes before the name here, so a Chromecast device named after a TV brand still
    // reads as Chromecast.
    if (device.capability == CastCapability::chromecast)
        return QStringLiteral("Chromecast");
    const QString name = device.name.toLower();
    if (name.contains(QLatin1String("samsung")))
        return QStringLiteral("Samsung TV");
    if (name.contains(QLatin1String("lg")))
        return QStringLiteral("LG TV");
    return device.capability == CastCapability::airplay ? QStringLiteral("AirPlay")
                                                        : QStringLiteral("DLNA/UPnP");
}

QString _castIcon(const CastDeviceModel &device)
{
    // AirPlay and Chromecast icons depend on capability alone, and the name decides just for DLNA.
    // This differs from _brand: an AirPlay device with "samsung" in its name reads "Samsung TV"
    // but keeps the airplay icon.
    switch (device.capability) {
    case CastCapability::airplay: return QStringLiteral("airplay");
    case CastCapability::chromecast: return QStringLiteral("cast_connected");
    case CastCapability::dlna: break;
    }
    const QString name = device.name.toLower();
    if (name.contains(QLatin1String("samsung")))
        return QStringLiteral("tv");
    if (name.contains(QLatin1String("lg")))
        return QStringLiteral("connected_tv");
    return QStringLiteral("live_tv");
}

QString castFailureText(std::exception_ptr error, const CastDeviceModel &device)
{
    QString kind;
    // An exception_ptr can be inspected only by rethrowing it. A null one must not be rethrown, so
    // it skips this and leaves the text empty for the fallback below.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const cast::CastError &castError) {
        // "Timeout: details" becomes "Timeout"; a message without the separator is kept whole.
        kind = castError.message().section(QStringLiteral(": "), 0, 0).trimmed();
    } catch (...) {
        kind = Failure::of(std::current_exception()).message();
    }
    if (kind.isEmpty())
        kind = Failure::of(std::exception_ptr()).message();
    // Redaction covers the text from both handlers, because a message without the separator, or
    // another error's text, can still hold an address.
    return platform::redactAddresses(kind) + QStringLiteral(" (") + device.name + QLatin1Char(')');
}

QString diagnosticFailureText(const QString &failure)
{
    // The pattern is compiled once and reused. The input is copied below because replace edits its
    // string in place.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = QString(failure).replace(blanks, QStringLiteral(" ")).trimmed();
    // Blanks are collapsed before measuring, so they don't use up the limit. 28 characters stay
    // whole; 29 become 28 plus the dots, 31 in all.
    if (text.size() > 28)
        text = text.left(28) + QStringLiteral("...");
    return text;
}

namespace {

QVariantMap line(const QString &label, const QString &value)
{
    return {{QStringLiteral("kind"), QStringLiteral("line")},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value}};
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QVariantList diagnosticLines(const DiagnosticInput &in)
{
    const QString deviceName = in.activeCastDevice ? in.activeCastDevice->name
                                                   : QStringLiteral("desconectado");
    // List order is display order. A player that is not ready yet is reported as buffering,
    // whatever its buffering flag says.
    QVariantList lines{
        line(QStringLiteral("Posicao"), _format(in.position)),
        line(QStringLiteral("Duracao"), in.live ? QStringLiteral("Live") : _format(in.duration)),
        line(QStringLiteral("Volume"), QString::number(qint64(std::llround(in.volume))) + QLatin1Char('%')),
        line(QStringLiteral("Velocidade"), diagnosticSpeedLabel(in.speed)),
        line(QStringLiteral("Estado"),
             in.playing ? QStringLiteral("reproduzindo") : QStringLiteral("pausado")),
        line(QStringLiteral("Buffering atual"),
             in.buffering || !in.ready ? QStringLiteral("sim") : QStringLiteral("nao")),
        line(QStringLiteral("Cache configurado"), QStringLiteral("30s")),
        line(QStringLiteral("Cast"), deviceName),
        line(QStringLiteral("Codec/render"), QStringLiteral("libmpv / render OpenGL")),
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("divider")}},
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("group")},
                    {QStringLiteral("label"), QStringLiteral("Diagnostico Cast")}},
        line(QStringLiteral("Dispositivo"), deviceName),
    };
    // The reading may be absent even with a device connected, so each line that uses it has its
    // own placeholder. The protocol first tries the reading, then the device's capability, then
    // "-".
    const std::optional<CastPlaybackDiagnostic> &r = in.reading;
    QString protocol = QStringLiteral("-");
    if (r)
        protocol = r->protocolLabel;
    else if (in.activeCastDevice)
        protocol = castCapabilityLabel(in.activeCastDevice->capability);
    lines << line(QStringLiteral("Protocolo"), protocol)
          << line(QStringLiteral("Estado remoto"), r ? r->remoteState : QStringLiteral("sem leitura"))
          << line(QStringLiteral("Posicao remota"),
                  r && r->remotePosition ? _format(*r->remotePosition) : QStringLiteral("-"))
          << line(QStringLiteral("Duracao remota"),
                  r && r->remoteDuration ? _format(*r->remoteDuration) : QStringLiteral("-"))
          << line(QStringLiteral("Leitura de progresso"),
                  !r ? QStringLiteral("aguardando")
                     : (r->progressReadable ? QStringLiteral("sim") : QStringLiteral("nao")))
          << line(QStringLiteral("Origem"), r ? r->origin : QStringLiteral("-"));
    QString checked = QStringLiteral("-");
    if (r && r->checkedAt.isValid()) {
        const QTime t = r->checkedAt.toLocalTime().time();
        checked = twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':')
            + twoDigits(t.second());
    }
    lines << line(QStringLiteral("Ultima leitura"), checked);
    // The failure line is the one that comes and goes; the others are present in every result,
    // with or without a reading.
    if (r && r->failure)
        lines << line(QStringLiteral("Falha"), diagnosticFailureText(*r->failure));
    return lines;
}

std::optional<milliseconds> arrowSeekStep(int key, Qt::KeyboardModifiers modifiers)
{
    int sign = 0;
    if (key == Qt::Key_Left)
        sign = -1;
    else if (key == Qt::Key_Right)
        sign = 1;
    else
        return std::nullopt;
    qint64 seconds = 10;
    if (modifiers & Qt::ControlModifier)
        seconds = 300;
    else if (modifiers & Qt::ShiftModifier)
        seconds = 30;
    return milliseconds(sign * seconds * 1000);
}

std::optional<int> _digitForKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::KeypadModifier)
        return std::nullopt;
    if (key < Qt::Key_0 || key > Qt::Key_9)
        return std::nullopt;
    // Qt numbers the digit keys consecutively, so the distance from Key_0 is the digit: Key_7
    // gives 7.
    return key - Qt::Key_0;
}

int WheelNotches::add(int angleDeltaY)
{
    // A turn back the other way starts afresh.
    if ((angleDeltaY > 0 && m_units < 0) || (angleDeltaY < 0 && m_units > 0))
        m_units = 0;
    // Two deltas of 80 make 160: one notch is returned and 40 kept. A following -120 first drops
    // that 40 and so gives a full -1.
    m_units += angleDeltaY;
    const int notches = m_units / unitsPerNotch;
    // Integer division cuts towards zero, which makes this work in both directions: -300 gives -2
    // notches and keeps -60.
    m_units -= notches * unitsPerNotch;
    return notches;
}

QRectF nextEpisodeCardRect(QSizeF screen, double cardHeight, bool raised)
{
    using P = NextCardPlacement;
    const double bottom = raised ? P::raisedBottomMargin : P::loweredBottomMargin;
    // On a 1280 x 720 screen a card 120 high has its left edge at 892; its top is at 452 when
    // raised and 572 when lowered.
    return QRectF(screen.width() - P::rightMargin - P::width, screen.height() - bottom - cardHeight, P::width,
                  cardHeight);
}

bool nextEpisodeCardRaised(const NextCardInput &in)
{
    // Nothing needs holding back when the card already matches the controls, and nothing can be
    // tested without a pointer or a real size.
    if (in.raisedNow == in.controlsVisible || !in.pointer || in.screen.isEmpty() || in.cardHeight <= 0)
        return in.controlsVisible;
    // The card waits while the pointer moves, so this has to be asked again once the pointer rests
    // or the card would stay where it was.
    if (in.pointerMoving)
        return in.raisedNow;
    const double m = NextCardPlacement::pointerMargin;
    // The test uses the card's present place, not the one it would move to. With the margin, a
    // card spanning 892 to 1252 across reacts from 868 to 1276.
    const QRectF onCard = nextEpisodeCardRect(in.screen, in.cardHeight, in.raisedNow).adjusted(-m, -m, m, m);
    return onCard.contains(*in.pointer) ? in.raisedNow : in.controlsVisible;
}

} // namespace telvora::player_rules

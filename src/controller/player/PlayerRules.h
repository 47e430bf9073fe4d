#pragma once

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "service/cast/CastModels.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <exception>
#include <optional>

namespace telvora::player_rules {

using std::chrono::milliseconds;

// 0:00, 12:05, 59:59 under an hour; 1:00:00 from one hour on. Negative
// durations read as zero.
QString _format(milliseconds duration);

// Live: the title is a channel, or its duration is still under a whole
// second (unknown), so every source counts as live until the player knows
// how long it is.
bool _isLive(const CatalogItemModel &item, milliseconds duration);

// "S01E05" for a source with both numbers, else none.
std::optional<QString> _episodeCode(const CatalogSourceModel &source);

// The player's second title line: for a series the episode code and the
// trimmed episode title ("S01E05 - Title"), else the code, else the trimmed
// title; when none exists, and for other types, the stored episode title,
// else the title's own.
QString _displayTitle(const CatalogItemModel &item, const CatalogSourceModel &source);

// Keeps a seek target within 0 and a known (non-zero) duration.
milliseconds _boundDuration(milliseconds target, milliseconds duration);

// The playback speeds, slowest first.
inline constexpr double speedSteps[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
// The first step above `speed` (by more than 0.01); after the last, the first.
double nextSpeedStep(double speed);
// "1x", "2x", "0.75x", "1.50x": no decimals when whole, else exactly two.
QString speedLabel(double speed);
// "1.0x", "1.25x", "0.5x": at least one decimal.
QString diagnosticSpeedLabel(double speed);

// Time left in whole seconds (fractions dropped): zero while the duration is
// unknown and when the position is past it.
qint64 secondsLeft(milliseconds position, milliseconds duration);
// Whole seconds, fractions dropped.
qint64 wholeSeconds(milliseconds duration);

// What a seek step reads in the messages: "+10 segundos" / "-30 segundos"
// for a relative seek, "+20" / "-10" / "+0" for a keyboard burst.
QString relativeSeekMessage(milliseconds step);
QString keyboardSeekMessage(milliseconds total);

// A cast receiver's brand and icon as its tile shows them.
QString _brand(const CastDeviceModel &device);
QString _castIcon(const CastDeviceModel &device);

// What a failed cast start shows after "Falha no cast: ": the failure's
// kind and the device, never what the receiver or an address carried. A
// casting library error keeps its own text up to its first ": " (what
// follows is the receiver's detail, which may echo the stream address);
// other errors give their failure's text; any address left is cut to its
// scheme. Then the device's name in parentheses.
QString castFailureText(std::exception_ptr error, const CastDeviceModel &device);

// A failure text on one line: runs of white space as one blank, trimmed, and
// past 28 characters cut to 28 followed by "...".
QString diagnosticFailureText(const QString &failure);

// Everything the diagnostic panel lists, in order: maps of {kind: "line",
// label, value}, {kind: "divider"} and {kind: "group", label}.
struct DiagnosticInput {
    milliseconds position{0};
    milliseconds duration{0};
    bool live = true;
    double volume = 100;
    double speed = 1;
    bool playing = false;
    bool buffering = true;
    bool ready = false;
    std::optional<CastDeviceModel> activeCastDevice;
    std::optional<CastPlaybackDiagnostic> reading;
};
QVariantList diagnosticLines(const DiagnosticInput &input);

// The next-episode card's place, in the screen's coordinates: 360 px wide,
// 28 px from the right edge, 148 px from the bottom when raised above the
// control bar, 28 px otherwise.
struct NextCardPlacement {
    static constexpr double width = 360;
    static constexpr double rightMargin = 28;
    static constexpr double raisedBottomMargin = 148;
    static constexpr double loweredBottomMargin = 28;
    // A pointer this close to the card counts as on it: one on its way to
    // the card's buttons is often a little short of its edge when it stops.
    static constexpr double pointerMargin = 24;
    // The pointer counts as moving until it has rested this long: a hand's
    // movement to a target takes about half a second, and the move that
    // starts it is what shows the controls.
    static constexpr int pointerRestMs = 500;
};
QRectF nextEpisodeCardRect(QSizeF screen, double cardHeight, bool raised);
// Whether the card sits raised once the controls or the pointer changed: it
// follows the controls (raised while they show), but never moves from under
// a pointer or in front of one on its way: while the pointer is on the card
// where it is now (within the margin), or is still moving, the card keeps
// its place, and it takes its new one once the pointer rests elsewhere.
// Without a known pointer or size it follows the controls.
struct NextCardInput {
    bool raisedNow = true;
    bool controlsVisible = true;
    std::optional<QPointF> pointer;
    bool pointerMoving = false;
    QSizeF screen;
    double cardHeight = 0;
};
bool nextEpisodeCardRaised(const NextCardInput &input);

// The keys of the player, by the key they produce (Qt::Key) and the
// modifiers held at that moment.
// A seek step for the arrow keys (10 s, 30 s with Shift, 300 s with Ctrl,
// which wins); none for another key.
std::optional<milliseconds> arrowSeekStep(int key, Qt::KeyboardModifiers modifiers);
// The digit of a key of the main keyboard row (not the numeric keypad).
std::optional<int> _digitForKey(int key, Qt::KeyboardModifiers modifiers);

// Mouse-wheel turns in whole notches. Wheels send 120 units a notch; smooth
// touchpads send fractions, which add up until they make one.
class WheelNotches
{
public:
    static constexpr int unitsPerNotch = 120;
    // Adds a vertical delta (Qt's angleDelta().y(): positive turned away
    // from the user) and returns the whole notches it completes, signed.
    int add(int angleDeltaY);
    void reset() { m_units = 0; }

private:
    int m_units = 0;
};

} // namespace telvora::player_rules

#pragma once

#include <mpv/client.h>

#include <array>
#include <cstdint>

namespace telvora::platform::mpv_config {

// The options the player core is created with, in the order they are set,
// before the core is initialised, each one that libmpv 0.35 takes. An
// option a libmpv does not know is logged once per run and skipped; the rest
// still apply.
struct CreationOption {
    const char *name;
    const char *value;
};

inline constexpr std::array creationOptions{
    // No video track until a video output is attached; the output turns it on.
    CreationOption{"vid", "no"},
    // Stay alive without a file, start paused, keep the last frame at the end
    // (so the screen decides what comes next).
    CreationOption{"idle", "yes"},
    CreationOption{"pause", "yes"},
    CreationOption{"keep-open", "yes"},
    // No cover art as video for audio-only streams; no dithering pass.
    CreationOption{"audio-display", "no"},
    CreationOption{"dither", "no"},
    // Give up on a silent network after 5 s instead of mpv's minute.
    CreationOption{"network-timeout", "5"},
    // Cheap scalers: the window is rarely much larger than the stream.
    CreationOption{"scale", "bilinear"},
    CreationOption{"dscale", "bilinear"},
    // Cache network streams, in memory and on disk, so short stalls do not
    // stop playback.
    CreationOption{"cache", "yes"},
    CreationOption{"cache-on-disk", "yes"},
    // Exact seeks, without dropping frames to get there.
    CreationOption{"hr-seek", "yes"},
    CreationOption{"hr-seek-framedrop", "no"},
    // No costly scaling and tone-mapping passes.
    CreationOption{"correct-downscaling", "no"},
    CreationOption{"linear-downscaling", "no"},
    CreationOption{"sigmoid-upscaling", "no"},
    CreationOption{"hdr-compute-peak", "no"},
    // Pick a subtitle track in the audio's language too. (subs-fallback,
    // "a track even when none matches the language", came after libmpv
    // 0.35, which knows no option of that meaning: its automatic choice
    // already falls back to a track the file marks as default.)
    CreationOption{"subs-with-matching-audio", "yes"},
    // The screen draws every control, message and subtitle itself.
    CreationOption{"osc", "no"},
    CreationOption{"osd-level", "0"},
    // 64 MiB of demuxed data ahead and behind.
    CreationOption{"demuxer-max-bytes", "67108864"},
    CreationOption{"demuxer-max-back-bytes", "67108864"},
    // No picture until the video output replaces it.
    CreationOption{"vo", "null"},
    // libavformat's own options for the streams it opens. Its default list
    // of segment extensions stays, and so does libmpv's refusal of unsafe
    // entries in a network playlist (load-unsafe-playlists is never set).
    CreationOption{"demuxer-lavf-o",
                   // Retry a broken HLS segment before skipping it.
                   "seg_max_retry=5,"
                   // Allow what libavformat still calls experimental.
                   "strict=experimental,"
                   // Inside a stream (segments, keys, nested playlists, RTSP
                   // transports) only network protocols: http and https over
                   // tcp and tls, httpproxy for a proxied https, crypto for
                   // encrypted HLS (its inner address is held to this list),
                   // udp and rtp for RTSP and multicast. Nothing that reaches
                   // the disk, a device or another process (file, pipe, fd,
                   // subfile, concat, cache, unix), and no data: a server's
                   // playlist must never open a local file, nor carry media
                   // that no server sent.
                   "protocol_whitelist=[http,https,tcp,tls,httpproxy,crypto,udp,rtp]"},
    CreationOption{"sub-ass", "no"},
    CreationOption{"sub-visibility", "no"},
    CreationOption{"secondary-sub-visibility", "no"},
    // Never hand a stream address to an external program (youtube-dl).
    CreationOption{"ytdl", "no"},
    // Never read this user's mpv configuration or scripts (libmpv's own
    // default, stated so that nothing depends on it).
    CreationOption{"config", "no"},
};

// What the video output sets when it is attached (the core runs by then, so
// these are properties).
inline constexpr std::array videoOutputProperties{
    CreationOption{"vo", "libmpv"},
    CreationOption{"hwdec", "auto"},
    CreationOption{"vid", "auto"},
    // libmpv hands each frame over this long before its display time and
    // then holds the render call until that time. The render call runs on
    // the scene's thread, which the UI thread waits on to synchronise, so
    // the whole window would stall for most of every frame. At 0 the frame
    // comes at its time and is drawn at once.
    CreationOption{"video-timing-offset", "0"},
};

// libmpv's log messages at this level and above reach the program's log.
inline constexpr const char *logLevel = "error";

// The decoder the video output needs libmpv to list ("decoder-list").
inline constexpr const char *requiredVideoDecoder = "h264";

// Every property the player observes, each once, with the format it is read
// in. The id is the reply_userdata of its change events.
enum class Observed : std::uint64_t {
    pause = 1,
    pausedForCache,
    coreIdle,
    eofReached,
    timePos,
    duration,
    volume,
    subText,
    displayWidth,
    displayHeight,
    videoFormat,
    hardwareDecoder,
};

struct ObservedProperty {
    Observed id;
    const char *name;
    mpv_format format;
};

inline constexpr std::array observedProperties{
    ObservedProperty{Observed::pause, "pause", MPV_FORMAT_FLAG},
    ObservedProperty{Observed::pausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
    ObservedProperty{Observed::coreIdle, "core-idle", MPV_FORMAT_FLAG},
    ObservedProperty{Observed::eofReached, "eof-reached", MPV_FORMAT_FLAG},
    ObservedProperty{Observed::timePos, "time-pos", MPV_FORMAT_DOUBLE},
    ObservedProperty{Observed::duration, "duration", MPV_FORMAT_DOUBLE},
    ObservedProperty{Observed::volume, "volume", MPV_FORMAT_DOUBLE},
    ObservedProperty{Observed::subText, "sub-text", MPV_FORMAT_STRING},
    ObservedProperty{Observed::displayWidth, "dwidth", MPV_FORMAT_INT64},
    ObservedProperty{Observed::displayHeight, "dheight", MPV_FORMAT_INT64},
    // Whether this machine decodes H.264 in hardware (see
    // MpvPlayerController::noHardwareDecoder).
    ObservedProperty{Observed::videoFormat, "video-format", MPV_FORMAT_STRING},
    ObservedProperty{Observed::hardwareDecoder, "hwdec-current", MPV_FORMAT_STRING},
};

} // namespace telvora::platform::mpv_config

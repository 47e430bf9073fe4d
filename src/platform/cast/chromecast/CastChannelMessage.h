#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one message of the Chromecast channel (CASTV2): a protocol-buffers
// record sent as a frame of a 4-byte big-endian length and the encoded
// record. Encoded and decoded by hand; free of Qt. Frames from the network
// are untrusted: decoding checks every length and varint and rejects frames
// over maxFrameSize.
namespace telvora::cast::channel {

// Receivers refuse larger messages too.
inline constexpr std::size_t maxFrameSize = 64 * 1024;

enum class PayloadType : std::uint32_t { string = 0, binary = 1 };

struct CastMessage {
    std::uint32_t protocolVersion = 0; // CASTV2_1_0
    std::string sourceId;
    std::string destinationId;
    std::string nameSpace;
    PayloadType payloadType = PayloadType::string;
    std::string payloadUtf8;
    std::string payloadBinary;

    bool operator==(const CastMessage &) const = default;
};

// The encoded record, without the length prefix.
std::string encode(const CastMessage &message);
// Nothing when the bytes are not a well-formed message with every required
// field (protocol version, source, destination, namespace, payload type).
std::optional<CastMessage> decode(std::string_view bytes);

// The length prefix and the encoded record; empty when the record would be
// larger than maxFrameSize.
std::string frame(const CastMessage &message);

// Splits a byte stream into frames. Bytes are appended as they come; next()
// hands out complete frames one at a time. A length over maxFrameSize breaks
// the stream for good (nothing after it can be framed again).
class FrameReader
{
public:
    enum class Status { frame, needMore, oversized };

    void append(std::string_view bytes);
    // On `frame`, `body` holds the frame's record bytes.
    Status next(std::string &body);
    std::size_t buffered() const { return m_buffer.size() - m_start; }

private:
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_broken = false;
};

} // namespace telvora::cast::channel

/*
 * Turns a message into its wire bytes and back, and cuts a received byte stream into the records
 * to decode. Sending goes through frame(), which encodes and then prefixes the length; receiving
 * goes through FrameReader, whose bodies are what decode() expects. The reading helpers share one
 * convention: they advance a position that never passes the end of the input and return false on
 * bad data, upon which decode() gives up the whole message.
 */
#include "platform/cast/chromecast/CastChannelMessage.h"

namespace telvora::cast::channel {

namespace {

enum WireType : std::uint32_t { varint = 0, fixed64 = 1, lengthDelimited = 2, fixed32 = 5 };

// decode() also uses these numbers as bit positions in a 32-bit mask, so a new one must stay below
// 32.
enum Field : std::uint32_t {
    fieldProtocolVersion = 1,
    fieldSourceId = 2,
    fieldDestinationId = 3,
    fieldNamespace = 4,
    fieldPayloadType = 5,
    fieldPayloadUtf8 = 6,
    fieldPayloadBinary = 7,
};

// Writes seven bits per byte, lowest first, with the top bit set on all but the last byte. 300
// becomes 0xAC 0x02, and zero still takes one byte.
void putVarint(std::string &out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// The low three bits hold the wire type and the rest the field number: field 2 with
// lengthDelimited gives 2 * 8 + 2 = 18, a single byte.
void putTag(std::string &out, std::uint32_t field, WireType wire)
{
    putVarint(out, (std::uint64_t(field) << 3) | wire);
}

void putBytes(std::string &out, std::uint32_t field, std::string_view bytes)
{
    putTag(out, field, lengthDelimited);
    putVarint(out, bytes.size());
    out.append(bytes);
}

// Reads a varint of at most 64 bits; longer or overflowing ones fail.
bool getVarint(std::string_view in, std::size_t &pos, std::uint64_t &value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= in.size())
            return false;
        // Reading through an unsigned byte keeps values from 0x80 up from being sign-extended into
        // the higher bits of the result.
        const auto byte = static_cast<std::uint8_t>(in[pos++]);
        // The tenth byte may only carry the single top bit.
        if (shift == 63 && byte > 1)
            return false;
        value |= std::uint64_t(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

bool getBytes(std::string_view in, std::size_t &pos, std::string &out)
{
    std::uint64_t len = 0;
    // Compared with the bytes left rather than as pos + len, which could wrap around for a huge
    // length. The subtraction cannot, because pos is at most in.size().
    if (!getVarint(in, pos, len) || len > in.size() - pos)
        return false;
    out.assign(in.substr(pos, static_cast<std::size_t>(len)));
    pos += static_cast<std::size_t>(len);
    return true;
}

bool skipField(std::string_view in, std::size_t &pos, std::uint32_t wire)
{
    std::uint64_t scratch = 0;
    switch (wire) {
    case varint: return getVarint(in, pos, scratch);
    case fixed64:
        if (in.size() - pos < 8)
            return false;
        pos += 8;
        return true;
    case fixed32:
        if (in.size() - pos < 4)
            return false;
        pos += 4;
        return true;
    case lengthDelimited:
        if (!getVarint(in, pos, scratch) || scratch > in.size() - pos)
            return false;
        pos += static_cast<std::size_t>(scratch);
        return true;
    default: return false; // groups and reserved wire types
    }
}

} // namespace

std::string encode(const CastMessage &message)
{
    std::string out;
    out.reserve(32 + message.sourceId.size() + message.destinationId.size() + message.nameSpace.size()
                + message.payloadUtf8.size() + message.payloadBinary.size());
    // proto2 required fields are always written, zero values included.
    putTag(out, fieldProtocolVersion, varint);
    putVarint(out, message.protocolVersion);
    putBytes(out, fieldSourceId, message.sourceId);
    putBytes(out, fieldDestinationId, message.destinationId);
    putBytes(out, fieldNamespace, message.nameSpace);
    putTag(out, fieldPayloadType, varint);
    putVarint(out, static_cast<std::uint32_t>(message.payloadType));
    // Just the payload named by the type is written. Text left in the other member is dropped, so
    // such a message does not compare equal after a round trip.
    if (message.payloadType == PayloadType::string)
        putBytes(out, fieldPayloadUtf8, message.payloadUtf8);
    else
        putBytes(out, fieldPayloadBinary, message.payloadBinary);
    return out;
}

std::optional<CastMessage> decode(std::string_view in)
{
    CastMessage message;
    unsigned seen = 0;
    std::size_t pos = 0;
    while (pos < in.size()) {
        std::uint64_t key = 0;
        if (!getVarint(in, pos, key))
            return std::nullopt;
        const std::uint64_t field = key >> 3;
        const auto wire = static_cast<std::uint32_t>(key & 7);
        if (field == 0)
            return std::nullopt;
        std::uint64_t number = 0;
        switch (field) {
        case fieldProtocolVersion:
        case fieldPayloadType:
            // The limit of 1 makes the cast to PayloadType below yield a declared value. Version 1
            // passes here too and is turned down after the loop.
            if (wire != varint || !getVarint(in, pos, number) || number > 1)
                return std::nullopt;
            if (field == fieldProtocolVersion)
                message.protocolVersion = static_cast<std::uint32_t>(number);
            else
                message.payloadType = static_cast<PayloadType>(number);
            break;
        case fieldSourceId:
        case fieldDestinationId:
        case fieldNamespace:
        case fieldPayloadUtf8:
        case fieldPayloadBinary: {
            if (wire != lengthDelimited)
                return std::nullopt;
            std::string *target = field == fieldSourceId ? &message.sourceId
                : field == fieldDestinationId            ? &message.destinationId
                : field == fieldNamespace                ? &message.nameSpace
                : field == fieldPayloadUtf8              ? &message.payloadUtf8
                                                         : &message.payloadBinary;
            // A field that occurs again replaces the earlier value. Payload fields are not among
            // the required ones, so a message without one decodes with an empty payload.
            if (!getBytes(in, pos, *target))
                return std::nullopt;
            break;
        }
        default:
            if (!skipField(in, pos, wire))
                return std::nullopt;
            // Goes straight to the next field, past the mask update below: an unknown field number
            // can be far larger than the mask has bits, and shifting by it would be undefined.
            continue;
        }
        seen |= 1u << field;
    }
    constexpr unsigned required = (1u << fieldProtocolVersion) | (1u << fieldSourceId)
        | (1u << fieldDestinationId) | (1u << fieldNamespace) | (1u << fieldPayloadType);
    // Only CASTV2_1_0 exists; an unknown version is not ours to interpret.
    if ((seen & required) != required || message.protocolVersion != 0)
        return std::nullopt;
    return message;
}

std::string frame(const CastMessage &message)
{
    const std::string body = encode(message);
    // Empty is unmistakable as a failure, since a real frame has at least its four length bytes.
    if (body.size() > maxFrameSize)
        return {};
    std::string out;
    out.reserve(4 + body.size());
    const auto n = static_cast<std::uint32_t>(body.size());
    // Highest byte first: a body of 300 bytes gets the prefix 00 00 01 2C.
    out.push_back(static_cast<char>(n >> 24));
    out.push_back(static_cast<char>((n >> 16) & 0xff));
    out.push_back(static_cast<char>((n >> 8) & 0xff));
    out.push_back(static_cast<char>(n & 0xff));
    out.append(body);
    return out;
}

void FrameReader::append(std::string_view bytes)
{
    if (m_broken)
        return;
    // Drop what was handed out before growing, so the buffer stays about one
    // frame plus one read.
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(bytes);
}

// Call repeatedly after each append() until it stops returning `frame`, as one read may bring
// several frames. `body` is written only on `frame`, and a frame of length zero yields an empty
// one.
FrameReader::Status FrameReader::next(std::string &body)
{
    if (m_broken)
        return Status::oversized;
    const std::size_t available = m_buffer.size() - m_start;
    if (available < 4)
        return Status::needMore;
    const auto *p = reinterpret_cast<const std::uint8_t *>(m_buffer.data() + m_start);
    const std::uint32_t len = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16)
        | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
    // Checked before waiting for the body, so an excessive length is refused after four bytes
    // instead of being buffered. Exactly maxFrameSize is still accepted.
    if (len > maxFrameSize) {
        m_broken = true;
        m_buffer.clear();
        m_start = 0;
        return Status::oversized;
    }
    if (available - 4 < len)
        return Status::needMore;
    body.assign(m_buffer, m_start + 4, len);
    // Advancing an offset avoids moving the remaining bytes for each frame. With 10 bytes buffered
    // and a length of 3, m_start goes to 7 and the last 3 bytes wait for more input.
    m_start += 4 + len;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return Status::frame;
}

} // namespace telvora::cast::channel

/*
 * Builds a DNS message byte by byte in one growing vector. The constructor lays down a 12-byte
 * header with zero counts; each question or record then raises its count in place and appends
 * itself, so the message follows the order of the calls. Records go through begin(), their own
 * data and end(), which fills in the data length. Names share one table of offsets, so a later
 * name can point back into an earlier one.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace telvora::test {

// Writes DNS responses the way mDNS responders do (names compressed against
// everything written before), for the codec, discovery and casting tests.
class DnsBuilder
{
public:
    explicit DnsBuilder(std::uint16_t flags = 0x8400, std::uint16_t id = 0)
    {
        put16(id);
        put16(flags);
        for (int i = 0; i < 4; ++i)
            put16(0);
    }

    // Records written after this count as additionals instead of answers.
    DnsBuilder &additionals()
    {
        m_additionals = true;
        return *this;
    }

    DnsBuilder &question(const std::string &name, std::uint16_t type, bool unicast = false)
    {
        writeName(name);
        put16(type);
        // The top bit of a question's class asks for a unicast reply in mDNS; the low bits are
        // class IN.
        put16(unicast ? 0x8001 : 0x0001);
        bump(4);
        return *this;
    }

    DnsBuilder &ptr(const std::string &owner, const std::string &target, std::uint32_t ttl = 120)
    {
        const std::size_t rd = begin(owner, 12, 0x0001, ttl);
        writeName(target);
        return end(rd);
    }

    DnsBuilder &srv(const std::string &owner, std::uint16_t port, const std::string &target,
                    std::uint32_t ttl = 120)
    {
        // In mDNS the top bit of a record's class is the cache-flush mark, for records with a
        // single owner; ptr() leaves it clear because several responders may share a name.
        const std::size_t rd = begin(owner, 33, 0x8001, ttl);
        put16(0);
        put16(0);
        put16(port);
        writeName(target);
        return end(rd);
    }

    DnsBuilder &txt(const std::string &owner, const std::vector<std::string> &strings,
                    std::uint32_t ttl = 4500)
    {
        const std::size_t rd = begin(owner, 16, 0x8001, ttl);
        for (const std::string &s : strings) {
            // Each string takes a one-byte length, so it must be at most 255 bytes.
            m_bytes.push_back(static_cast<std::uint8_t>(s.size()));
            m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        }
        return end(rd);
    }

    DnsBuilder &a(const std::string &owner, std::uint32_t ipv4, std::uint32_t ttl = 120)
    {
        const std::size_t rd = begin(owner, 1, 0x8001, ttl);
        put16(static_cast<std::uint16_t>(ipv4 >> 16));
        put16(static_cast<std::uint16_t>(ipv4 & 0xffff));
        return end(rd);
    }

    // Any record with raw rdata, for malformed cases.
    DnsBuilder &raw(const std::string &owner, std::uint16_t type, const std::vector<std::uint8_t> &rdata)
    {
        const std::size_t rd = begin(owner, type, 0x0001, 120);
        m_bytes.insert(m_bytes.end(), rdata.begin(), rdata.end());
        return end(rd);
    }

    const std::vector<std::uint8_t> &bytes() const { return m_bytes; }
    QByteArray datagram() const
    {
        return QByteArray(reinterpret_cast<const char *>(m_bytes.data()),
                          static_cast<qsizetype>(m_bytes.size()));
    }

private:
    void put16(std::uint16_t v)
    {
        m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        m_bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
    }
    void put32(std::uint32_t v)
    {
        put16(static_cast<std::uint16_t>(v >> 16));
        put16(static_cast<std::uint16_t>(v & 0xffff));
    }
    void bump(std::size_t countOffset)
    {
        const std::uint16_t n =
            static_cast<std::uint16_t>((m_bytes[countOffset] << 8) | m_bytes[countOffset + 1]) + 1;
        m_bytes[countOffset] = static_cast<std::uint8_t>(n >> 8);
        m_bytes[countOffset + 1] = static_cast<std::uint8_t>(n & 0xff);
    }
    void writeName(const std::string &name)
    {
        std::string rest = name;
        while (!rest.empty()) {
            const auto known = m_names.find(rest);
            if (known != m_names.end()) {
                // Two set top bits mark a pointer. After a.local at offset 12, the table holds
                // a.local at 12 and local at 14, so b.local is written as its label b and then
                // 0xc00e.
                put16(static_cast<std::uint16_t>(0xc000 | known->second));
                return;
            }
            // A pointer has 14 bits for the offset, so names further in are written out but not
            // remembered.
            if (m_bytes.size() < 0x3fff)
                m_names.emplace(rest, m_bytes.size());
            const std::size_t dot = rest.find('.');
            const std::string label = rest.substr(0, dot);
            m_bytes.push_back(static_cast<std::uint8_t>(label.size()));
            m_bytes.insert(m_bytes.end(), label.begin(), label.end());
            rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        }
        m_bytes.push_back(0);
    }
    std::size_t begin(const std::string &owner, std::uint16_t type, std::uint16_t rclass, std::uint32_t ttl)
    {
        bump(m_additionals ? 10 : 6);
        writeName(owner);
        put16(type);
        put16(rclass);
        put32(ttl);
        // The length is unknown until the data, with its compressed names, is written; end() finds
        // this slot two bytes before the returned offset.
        put16(0);
        return m_bytes.size();
    }
    DnsBuilder &end(std::size_t rdataStart)
    {
        const std::size_t len = m_bytes.size() - rdataStart;
        m_bytes[rdataStart - 2] = static_cast<std::uint8_t>(len >> 8);
        m_bytes[rdataStart - 1] = static_cast<std::uint8_t>(len & 0xff);
        return *this;
    }

    std::vector<std::uint8_t> m_bytes;
    std::map<std::string, std::size_t> m_names;
    bool m_additionals = false;
};

inline std::uint32_t ipv4(int a, int b, int c, int d)
{
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

} // namespace telvora::test

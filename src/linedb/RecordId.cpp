/*
 * Derives a stable id for a record from the bytes of its line. NameBasedRecordId() puts a fixed
 * namespace before the bytes, hashes both with Sha1() and shapes the first 16 bytes of the digest
 * into a UUID. Sha1() feeds the input to Sha1Block() in blocks of 64 bytes, with the padding last,
 * and the five state words carry the result from block to block. The same bytes give the same id
 * on any machine; one changed byte gives another.
 */
#include "linedb/RecordId.h"

#include <array>
#include <cstdint>

namespace
{
// Ours, fixed forever: every id made from an old line depends on it.
constexpr std::array<unsigned char, 16> kRecordNamespace = {
    0x6b, 0x1f, 0x3c, 0x52, 0x9e, 0x0d, 0x4a, 0x77, 0xb2, 0x48, 0x5d, 0xc1, 0x0e, 0x93, 0x27, 0xa6};

// Bits must lie between 1 and 31, as a shift by 32 is undefined; the calls here use 1, 5 and 30.
std::uint32_t RotateLeft(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

void Sha1Block(std::array<std::uint32_t, 5>& state, const unsigned char* block)
{
    std::array<std::uint32_t, 80> w{};
    // The words are put together byte by byte, highest first, so the result does not depend on the
    // machine's byte order.
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
               static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
               static_cast<std::uint32_t>(block[4 * i + 3]);
    for (std::size_t i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (std::size_t i = 0; i < 80; ++i)
    {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    // Added to the old state, not assigned, so each block builds on those before it and their
    // order matters.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
} // namespace

// Returns 20 raw bytes, not hex text; the string may contain zeros.
std::string Sha1(std::string_view bytes)
{
    std::array<std::uint32_t, 5> state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                          0xC3D2E1F0};
    const std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64)
        Sha1Block(state, reinterpret_cast<const unsigned char*>(bytes.data() + at));
    // The rest, the 0x80, zeros and the length in bits: one block or two.
    std::array<unsigned char, 128> tail{};
    const std::size_t rest = bytes.size() % 64; // what is left after the whole blocks
    for (std::size_t i = 0; i < rest; ++i)
        tail[i] = static_cast<unsigned char>(bytes[whole + i]);
    tail[rest] = 0x80;
    // The 0x80 and the 8 length bytes need 9 more bytes. A rest of 55 just fills one block, while
    // 56 needs a second.
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
    for (std::size_t at = 0; at < tailSize; at += 64)
        Sha1Block(state, tail.data() + at);
    std::string digest;
    for (const std::uint32_t word : state)
        for (int shift = 24; shift >= 0; shift -= 8)
            digest += static_cast<char>((word >> shift) & 0xFF);
    return digest;
}

std::string NameBasedRecordId(std::string_view bytes)
{
    std::string named(kRecordNamespace.begin(), kRecordNamespace.end());
    named += bytes;
    std::string hash = Sha1(named).substr(0, 16);
    hash[6] = static_cast<char>((hash[6] & 0x0F) | 0x50); // version 5
    hash[8] = static_cast<char>((hash[8] & 0x3F) | 0x80); // the RFC 4122 variant
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < hash.size(); ++i)
    {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in
        // all, which fills the VARCHAR(36) column.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        // Without the cast a byte above 0x7F could be negative as a char and index before the
        // table.
        const auto byte = static_cast<unsigned char>(hash[i]);
        id += kHex[byte >> 4];
        id += kHex[byte & 0x0F];
    }
    return id;
}

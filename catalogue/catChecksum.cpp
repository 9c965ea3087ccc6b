// The check of stored bytes by CRC-32C: by the SSE 4.2 instruction eight bytes at a time where the
// processor has it (nearly every x86-64 one since 2008; the choice is made once, at the first
// call), otherwise by a table a byte at a time. The table is built at compile time; the only state
// is the choice.
#include "catChecksum.h"

#include <string.h>

#include <array>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

// The reflected polynomial 0x1EDC6F41.
static constexpr uint32_t castagnoli = 0x82F63B78;

static constexpr std::array<uint32_t, 256> crcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t k = 0; k < 256; ++k) {
        uint32_t c = k;
        for (int b = 0; b < 8; ++b)
            c = c & 1 ? (c >> 1) ^ castagnoli : c >> 1;
        t[k] = c;
    }
    return t;
}();

// CRC-32C of len bytes continued from crc.
static uint32_t crcPortable(uint32_t crc, const unsigned char *p, size_t len) {
    crc = ~crc;
    for (size_t k = 0; k < len; ++k)
        crc = crcTable[(crc ^ p[k]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// The length of each of the first two parts of bytes checked in three.
static size_t partLength(size_t len) {
    return len / 3 & ~(size_t)7;
}

// The check of the three parts' CRC-32Cs: that of the second and third continuing from the first.
template <typename Crc> static uint32_t joined(Crc crc, uint32_t a, uint32_t b, uint32_t c) {
    unsigned char rest[8];
    memcpy(rest, &b, 4);
    memcpy(rest + 4, &c, 4);
    return crc(a, rest, 8);
}

uint32_t catChecksumPortable(uint32_t crc, const void *data, size_t len) {
    const unsigned char *p = (const unsigned char *)data;
    if (len < CAT_CHECK_SPLIT)
        return crcPortable(crc, p, len);
    size_t part = partLength(len);
    return joined(crcPortable, crcPortable(crc, p, part), crcPortable(0, p + part, part),
                  crcPortable(0, p + 2 * part, len - 2 * part));
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) static uint32_t crcSse42(uint32_t crc, const unsigned char *p,
                                                           size_t len) {
    uint64_t c = ~crc;
    auto word = [](const unsigned char *at) {
        uint64_t w;
        memcpy(&w, at, 8);
        return w;
    };
    // Eight words a turn: the loop's own steps would otherwise cost three times the CRC's.
    for (; len >= 64; p += 64, len -= 64)
        for (int k = 0; k < 64; k += 8)
            c = _mm_crc32_u64(c, word(p + k));
    for (; len >= 8; p += 8, len -= 8)
        c = _mm_crc32_u64(c, word(p));
    uint32_t c32 = (uint32_t)c;
    for (; len; ++p, --len)
        c32 = _mm_crc32_u8(c32, *p);
    return ~c32;
}

// The three parts side by side, two words of each a turn: each step of one waits on its last, and
// the processor takes a step of each of the others meanwhile.
__attribute__((target("sse4.2"))) static uint32_t checksumSse42(uint32_t crc, const void *data,
                                                                size_t len) {
    const unsigned char *p = (const unsigned char *)data;
    if (len < CAT_CHECK_SPLIT)
        return crcSse42(crc, p, len);
    size_t part = partLength(len);
    const unsigned char *q = p + part, *r = q + part;
    uint64_t a = ~crc, b = ~0u, c = ~0u;
    auto word = [](const unsigned char *at) {
        uint64_t w;
        memcpy(&w, at, 8);
        return w;
    };
    size_t k = 0;
    for (; k + 16 <= part; k += 16) {
        a = _mm_crc32_u64(a, word(p + k));
        b = _mm_crc32_u64(b, word(q + k));
        c = _mm_crc32_u64(c, word(r + k));
        a = _mm_crc32_u64(a, word(p + k + 8));
        b = _mm_crc32_u64(b, word(q + k + 8));
        c = _mm_crc32_u64(c, word(r + k + 8));
    }
    for (; k < part; k += 8) {
        a = _mm_crc32_u64(a, word(p + k));
        b = _mm_crc32_u64(b, word(q + k));
        c = _mm_crc32_u64(c, word(r + k));
    }
    // The third part's rest, beyond the length of the others.
    uint32_t third = crcSse42(~(uint32_t)c, r + part, len - 3 * part);
    return joined(crcSse42, ~(uint32_t)a, ~(uint32_t)b, third);
}
#endif

uint32_t catChecksum(uint32_t crc, const void *data, size_t len) {
#if defined(__x86_64__)
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    if (hardware)
        return checksumSse42(crc, data, len);
#endif
    return catChecksumPortable(crc, data, len);
}

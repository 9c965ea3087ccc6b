// CRC-32C, by the SSE 4.2 instruction eight bytes at a time where the processor has it (nearly
// every x86-64 one since 2008; the choice is made once, at the first call) and otherwise by a
// table a byte at a time. The table is built at compile time; the only state is the choice.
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

uint32_t catChecksumPortable(uint32_t crc, const void *data, size_t len) {
    const unsigned char *p = (const unsigned char *)data;
    crc = ~crc;
    for (size_t k = 0; k < len; ++k)
        crc = crcTable[(crc ^ p[k]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) static uint32_t checksumSse42(uint32_t crc, const void *data,
                                                                size_t len) {
    const unsigned char *p = (const unsigned char *)data;
    uint64_t c = ~crc;
    // Eight words a turn: the loop's own steps would otherwise cost three times the CRC's.
    auto word = [](const unsigned char *at) {
        uint64_t w;
        memcpy(&w, at, 8);
        return w;
    };
    for (; len >= 64; p += 64, len -= 64) {
        c = _mm_crc32_u64(c, word(p));
        c = _mm_crc32_u64(c, word(p + 8));
        c = _mm_crc32_u64(c, word(p + 16));
        c = _mm_crc32_u64(c, word(p + 24));
        c = _mm_crc32_u64(c, word(p + 32));
        c = _mm_crc32_u64(c, word(p + 40));
        c = _mm_crc32_u64(c, word(p + 48));
        c = _mm_crc32_u64(c, word(p + 56));
    }
    for (; len >= 8; p += 8, len -= 8)
        c = _mm_crc32_u64(c, word(p));
    uint32_t c32 = (uint32_t)c;
    for (; len; ++p, --len)
        c32 = _mm_crc32_u8(c32, *p);
    return ~c32;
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

// The check against CRC-32C's standard check value and a bit-at-a-time oracle, by the instruction
// and by the table, at the lengths and alignments a blob may have, in one part and in three; and
// the blob check that the store seals its pieces with, against the damage it must always find.
#include "catChecksum.h"
#include "catStore.h"

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

// CRC-32C a bit at a time, straight from the polynomial, continued from crc.
uint32_t bitwiseCrc32c(uint32_t crc, const unsigned char *p, size_t n) {
    crc = ~crc;
    for (size_t k = 0; k < n; ++k) {
        crc ^= p[k];
        for (int b = 0; b < 8; ++b)
            crc = crc & 1 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

// The check as its header defines it, on the bitwise CRC.
uint32_t bitwiseCheck(uint32_t crc, const unsigned char *p, size_t n) {
    if (n < CAT_CHECK_SPLIT)
        return bitwiseCrc32c(crc, p, n);
    size_t part = n / 3 / 8 * 8;
    uint32_t parts[2] = {bitwiseCrc32c(0, p + part, part),
                         bitwiseCrc32c(0, p + 2 * part, n - 2 * part)};
    return bitwiseCrc32c(bitwiseCrc32c(crc, p, part), (const unsigned char *)parts, 8);
}

TEST(CatChecksum, IsCrc32cOrItsJoinAtEveryLengthAndAlignment) {
    EXPECT_EQ(catChecksum(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(catChecksumPortable(0, "123456789", 9), 0xE3069283u);
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(1300);
    for (unsigned char &b : bytes)
        b = (unsigned char)random();
    for (size_t at = 0; at < 8; ++at)
        for (size_t n = 0; n + at <= bytes.size(); n += n < 40 || (n > 740 && n < 800) ? 1 : 7) {
            // Continued from a check, as a blob's is from that of its kind and key.
            uint32_t from = n % 2 ? 0 : 0x12345678u,
                     want = bitwiseCheck(from, bytes.data() + at, n);
            ASSERT_EQ(catChecksum(from, bytes.data() + at, n), want) << at << " " << n;
            ASSERT_EQ(catChecksumPortable(from, bytes.data() + at, n), want) << at << " " << n;
        }
}

// Every flipped bit, every burst of damage within 32 bits, and the same bytes under another key,
// in another table or at another place change a piece's check.
TEST(CatChecksum, ABlobsCheckFindsFlipsBurstsAndMoves) {
    std::vector<unsigned char> blob(96);
    for (size_t k = 0; k < blob.size(); ++k)
        blob[k] = (unsigned char)(k * 37 + 11);
    const long key = (3L << CAT_BUCKET_SHIFT) | 12345;
    const unsigned where[3] = {7, 64, 160}, elsewhere[3] = {7, 68, 160};
    const uint32_t good = catBlobCheck(CAT_BLOB_SHAPE, key, where, blob.data(), blob.size());
    for (size_t bit = 0; bit < 8 * blob.size(); ++bit) {
        blob[bit / 8] ^= (unsigned char)(1 << bit % 8);
        ASSERT_NE(catBlobCheck(CAT_BLOB_SHAPE, key, where, blob.data(), blob.size()), good) << bit;
        blob[bit / 8] ^= (unsigned char)(1 << bit % 8);
    }
    // And in a piece checked in three parts, every flipped bit of each part.
    std::vector<unsigned char> large(1000, 0x5a);
    const uint32_t largeGood = catBlobCheck(CAT_BLOB_LIST, key, where, large.data(), large.size());
    for (size_t bit = 0; bit < 8 * large.size(); ++bit) {
        large[bit / 8] ^= (unsigned char)(1 << bit % 8);
        ASSERT_NE(catBlobCheck(CAT_BLOB_LIST, key, where, large.data(), large.size()), largeGood)
            << bit;
        large[bit / 8] ^= (unsigned char)(1 << bit % 8);
    }
    for (size_t at = 0; at + 4 <= blob.size(); ++at)
        for (uint32_t burst : {0x80000001u, 0xffffffffu, 0x00ff00ffu}) {
            std::vector<unsigned char> bad = blob;
            for (int k = 0; k < 4; ++k)
                bad[at + k] ^= (unsigned char)(burst >> 8 * k);
            ASSERT_NE(catBlobCheck(CAT_BLOB_SHAPE, key, where, bad.data(), bad.size()), good) << at;
        }
    EXPECT_NE(catBlobCheck(CAT_BLOB_SHAPE, key + 1, where, blob.data(), blob.size()), good);
    EXPECT_NE(catBlobCheck(CAT_BLOB_COVER, key, where, blob.data(), blob.size()), good);
    EXPECT_NE(catBlobCheck(CAT_BLOB_SHAPE, key, elsewhere, blob.data(), blob.size()), good);
    EXPECT_NE(catBlobCheck(CAT_BLOB_SHAPE, key, where, blob.data(), blob.size() - 1), good);

    // A list's check follows its entries, placed by zeros.
    std::string sealed(blob.begin(), blob.end());
    catSealList(key, &sealed);
    ASSERT_EQ(sealed.size(), blob.size() + CAT_CHECK_BYTES);
    uint32_t stored;
    const unsigned whole[3] = {0, 0, 0};
    memcpy(&stored, sealed.data() + blob.size(), CAT_CHECK_BYTES);
    EXPECT_EQ(stored, catBlobCheck(CAT_BLOB_LIST, key, whole, blob.data(), blob.size()));
}

} // namespace

// CRC-32C against its standard check value and a bit-at-a-time oracle, by the instruction and by
// the table, at every length and alignment a blob may have; and the blob check that the store
// seals its lists with, against the damage it must always find.
#include "catChecksum.h"
#include "catStore.h"

#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

// CRC-32C a bit at a time, straight from the polynomial.
uint32_t bitwiseCrc32c(const unsigned char *p, size_t n) {
    uint32_t crc = ~0u;
    for (size_t k = 0; k < n; ++k) {
        crc ^= p[k];
        for (int b = 0; b < 8; ++b)
            crc = crc & 1 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

TEST(CatChecksum, IsCrc32cAtEveryLengthAndAlignment) {
    EXPECT_EQ(catChecksum(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(catChecksumPortable(0, "123456789", 9), 0xE3069283u);
    std::mt19937 random(7);
    std::vector<unsigned char> bytes(200);
    for (unsigned char &b : bytes)
        b = (unsigned char)random();
    for (size_t at = 0; at < 8; ++at)
        for (size_t n = 0; n + at <= bytes.size(); ++n) {
            uint32_t want = bitwiseCrc32c(bytes.data() + at, n);
            ASSERT_EQ(catChecksum(0, bytes.data() + at, n), want) << at << " " << n;
            ASSERT_EQ(catChecksumPortable(0, bytes.data() + at, n), want) << at << " " << n;
            // Continued in two pieces, as the blob check is.
            ASSERT_EQ(catChecksum(catChecksum(0, bytes.data() + at, n / 3),
                                  bytes.data() + at + n / 3, n - n / 3),
                      want);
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

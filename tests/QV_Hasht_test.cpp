/*
 * Checks the string-keyed hash table: its hash values, case rules, replacement and discarding of
 * values, growth, and the exact order in which a walk shows the keys. Values are bare pointers
 * compared by address, and a callback records each one the table gives up. The growth test replays
 * the inserts on plain vectors and compares the two orders, so a change to chaining or resizing
 * shows up there even when all lookups still work.
 */
#include "QV_Hasht.h"

#include "QV.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The discard callback receives nothing but the value, so its record has to be global; a test
// clears it before counting.
static std::vector<void *> gDiscarded;
static void recordDiscard(QV_Elem v) { gDiscarded.push_back(v); }

static std::vector<std::string> keysInOrder(QV_Hasht *t) {
    std::vector<std::string> keys;
    QV_HashtIter i;
    const char *k;
    QV_HashtIRewind(t, &i);
    while (QV_HashtINext(t, &i, &k, nullptr) == 1)
        keys.push_back(k);
    return keys;
}

TEST(QV_Hasht, PJWValues) {
    EXPECT_EQ(QV_HashtHashPJW(""), 0);
    EXPECT_EQ(QV_HashtHashPJW("a"), 97);
    // Each step multiplies by 16 and adds the next byte: 97 * 16 + 98 = 1650.
    EXPECT_EQ(QV_HashtHashPJW("ab"), 1650);
    EXPECT_EQ(QV_HashtHashPJWCI("A"), 97);
    EXPECT_EQ(QV_HashtHashPJWCI("AB"), 1650);
    // Long keys fold their top bits back: the result stays below 2^28 and non-negative.
    std::string key(64, '\xff');
    int h = QV_HashtHashPJW(key.c_str());
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 1 << 28);
}

TEST(QV_Hasht, CaseRulesAndReplacement) {
    // A bucket count of zero or less selects the default of 211.
    QV_Hasht *ci = QV_HashtAllocCI(0, recordDiscard);
    QV_Hasht *cs = QV_HashtAllocCS(-4, nullptr);
    EXPECT_EQ(ci->num_buckets, 211);
    EXPECT_EQ(cs->num_buckets, 211);
    // Only the addresses of these two serve as values; their contents are never read.
    int a, b;
    QV_HashtAtPut(ci, "TmpDir", &a);
    QV_HashtAtPut(cs, "TmpDir", &a);
    EXPECT_EQ(QV_HashtAt(ci, "tmpdir"), &a);
    EXPECT_EQ(QV_HashtAt(ci, "TMPDIR"), &a);
    EXPECT_EQ(QV_HashtAt(cs, "tmpdir"), nullptr);
    EXPECT_STREQ(QV_Errstr, "key not in table");

    gDiscarded.clear();
    // Putting under an existing key hands the old value to the discard callback and leaves the
    // entry count alone.
    QV_HashtAtPut(ci, "TMPDIR", &b);
    EXPECT_EQ(gDiscarded, std::vector<void *>{&a});
    EXPECT_EQ(ci->num_entries, 1);
    EXPECT_EQ(keysInOrder(ci), std::vector<std::string>{"TmpDir"}); // first insertion's case

    // Starts non-null so that the check below proves a failed lookup overwrites it.
    QV_Elem got = &a;
    EXPECT_EQ(QV_HashtAtGet(cs, "nope", &got), -2);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(QV_HashtAtDiscard(cs, "nope"), -1);
    EXPECT_STREQ(QV_Errstr, "no such hashtable node");
    EXPECT_EQ(QV_HashtAtDiscard(ci, "tmpdir"), 0);
    EXPECT_EQ(gDiscarded, (std::vector<void *>{&a, &b}));
    EXPECT_EQ(ci->num_entries, 0);
    QV_HashtFree(ci);
    QV_HashtFree(cs);
    QV_HashtFree(nullptr);
}

TEST(QV_Hasht, GrowthAndIterationOrder) {
    QV_Hasht t;
    ASSERT_EQ(QV_HashtCreateCS(&t, 83, nullptr), 0);
    std::vector<std::string> keys;
    for (int k = 0; k < 335; ++k) {
        keys.push_back("key" + std::to_string(k));
        QV_HashtAtPut(&t, keys.back().c_str(), nullptr);
        int n = k + 1;
        // The table grows when the entries exceed twice the buckets, and the new size is the entry
        // count made odd: 2 * 83 = 166, so key 167 gives 167 buckets, and 2 * 167 = 334, so key
        // 335 gives 335.
        int expected = n < 167 ? 83 : n < 335 ? 167 : 335;
        ASSERT_EQ(t.num_buckets, expected) << "after " << n << " keys";
    }
    QV_Elem value;
    for (auto &k : keys)
        EXPECT_EQ(QV_HashtAtGet(&t, k.c_str(), &value), 0) << k;

    // Oracle for the visible order: buckets ascending, chains newest first, with the reversal
    // that each growth step makes among nodes sharing a new bucket. Replaying the inserts and
    // growths on plain vectors gives the order the table must show.
    std::vector<std::vector<std::string>> buckets(83);
    int n = 0;
    for (auto &k : keys) {
        auto &chain = buckets[QV_HashtHashPJW(k.c_str()) % buckets.size()];
        chain.insert(chain.begin(), k);
        // The count rises inside the comparison, after the insert, so the new key takes part in
        // the move to the larger table.
        if ((long)buckets.size() * 2 < ++n) {
            std::vector<std::vector<std::string>> grown(size_t(n | 1));
            for (auto &old : buckets)
                for (auto &key : old) {
                    auto &c = grown[QV_HashtHashPJW(key.c_str()) % grown.size()];
                    c.insert(c.begin(), key);
                }
            buckets.swap(grown);
        }
    }
    std::vector<std::string> expected;
    for (auto &chain : buckets)
        expected.insert(expected.end(), chain.begin(), chain.end());
    EXPECT_EQ(keysInOrder(&t), expected);
    QV_HashtDestroy(&t);

    QV_Hasht big;
    QV_HashtCreateCS(&big, 0, nullptr);
    // The default 211 buckets hold up to 422 entries, so the last of these 423 inserts causes the
    // growth.
    for (int k = 0; k < 423; ++k)
        QV_HashtAtPut(&big, std::to_string(k).c_str(), nullptr);
    EXPECT_EQ(big.num_buckets, 423);
    QV_HashtDestroy(&big);
}

TEST(QV_Hasht, WalksStopAndEnd) {
    QV_Hasht t;
    QV_HashtCreateCS(&t, 7, nullptr);
    QV_HashtIter i;
    const char *k = "x";
    QV_Elem v = &t;
    QV_HashtIRewind(&t, &i);
    // In an empty table the rewind already stands past the last bucket, which is the end position.
    EXPECT_EQ(i.bucket, 7);
    EXPECT_EQ(QV_HashtINext(&t, &i, &k, &v), 2);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(v, nullptr);

    for (const char *key : {"a", "b", "c"})
        QV_HashtAtPut(&t, key, nullptr);
    int calls = 0;
    // A nonzero return stops the walk, and the caller sees -4 instead of 0.
    auto stopAtSecond = [](const char *, QV_Elem, QV_Arg arg) { return ++*(int *)arg == 2 ? 1 : 0; };
    EXPECT_EQ(QV_HashtDo(&t, stopAtSecond, &calls), -4);
    EXPECT_EQ(calls, 2);
    EXPECT_STREQ(QV_Errstr, "halted by callback");
    calls = 0;
    auto count = [](const char *, QV_Elem, QV_Arg arg) { return ++*(int *)arg, 0; };
    EXPECT_EQ(QV_HashtDo(&t, count, &calls), 0);
    EXPECT_EQ(calls, 3);

    QV_HashtIRewind(&t, &i);
    // Either output pointer may be null when the caller doesn't want it.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(QV_HashtINext(&t, &i, nullptr, nullptr), 1);
    EXPECT_EQ(QV_HashtINext(&t, &i, &k, &v), 2);
    EXPECT_EQ(k, nullptr);
    QV_HashtDestroy(&t);
}

TEST(QV_Hasht, AbsurdBucketCountIsRefused) {
    QV_Hasht t;
    // After a failed create the table is not destroyed here; the allocating form reports the same
    // failure as null.
    EXPECT_EQ(QV_HashtCreateCS(&t, 0x7fffffff, nullptr), -3);
    EXPECT_STREQ(QV_Errstr, "couldn't allocate buckets");
    EXPECT_EQ(QV_HashtAllocCS(0x7fffffff, nullptr), nullptr);
}

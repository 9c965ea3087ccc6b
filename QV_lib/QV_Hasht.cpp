// Chained hash table: PJW hashes, new nodes at the head of their chain, and growth to
// (num_entries | 1) buckets once the average chain exceeds max_avg_bucket_size. Iteration order
// (bucket index, then chain from the head) is visible to callers and follows from these rules.
#include "QV_Hasht.h"

#include "QV.h"
#include "QV_Str.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

static int QV_HashtStrEqual(const char *key, const char *stored);
static int QV_HashtStrEqualCI(const char *key, const char *stored);
static int QV_HashtAllocateBuckets(QV_Hasht *self, int newnumbuckets);
static QV_HashtNode *QV_HashtNodeAt(QV_Hasht *self, const char *key);
static QV_HashtNode *QV_HashtInstall(QV_Hasht *self, const char *key, QV_Elem value);

// Folds only the ASCII letters A-Z, whatever the locale; bytes above 127 pass through unchanged.
// The folding hash must agree with the comparison it is paired with: two keys that compare equal
// but hash differently would land in different buckets and never find each other.
static unsigned lowerByte(unsigned c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Shifts in four bits per byte, so "ab" gives 97 * 16 + 98 = 1650, which is bucket 73 of 83.
static int pjw(const char *key, bool foldCase) {
    unsigned hashval = 0;
    for (const unsigned char *p = (const unsigned char *)key; *p; ++p) {
        hashval = (hashval << 4) + (foldCase ? lowerByte(*p) : *p);
        // The top four bits are folded back into bits 4 to 7 and then cleared. This keeps the hash
        // below 2^28 after every byte, so the cast to int cannot turn negative.
        unsigned g = hashval & 0xF0000000u;
        if (g != 0) {
            hashval ^= g >> 24;
            hashval ^= g;
        }
    }
    return (int)hashval;
}

int QV_HashtHashPJW(const char *key) {
    return pjw(key, false);
}

int QV_HashtHashPJWCI(const char *key) {
    return pjw(key, true);
}

static int QV_HashtStrEqual(const char *key, const char *stored) {
    return strcmp(key, stored) == 0;
}

static int QV_HashtStrEqualCI(const char *key, const char *stored) {
    if (!key || !stored)
        return key == stored;
    return QV_Strcasecmp(key, stored) == 0;
}

// The remainder is a valid index only because the hash is never negative; a hash_f supplied by a
// caller must keep to that too. The result holds only for the current num_buckets.
static int bucketOf(QV_Hasht *self, const char *key) {
    return self->hash_f(key) % self->num_buckets;
}

// Replaces self->buckets without releasing the previous array, so a caller that has one must save
// it first. On refusal the error is recorded, -3 is returned in place of QV_Err's -1, and the
// record is left untouched, which grow relies on.
static int QV_HashtAllocateBuckets(QV_Hasht *self, int newnumbuckets) {
    // QV_Malloc takes an int size; a count whose array cannot be expressed in one is refused.
    if (newnumbuckets <= 0 || (size_t)newnumbuckets > INT_MAX / sizeof(QV_HashtNode *))
        return QV_Err(0, "couldn't allocate buckets"), -3;
    int bytes = (int)(newnumbuckets * sizeof(QV_HashtNode *));
    QV_HashtNode **b = (QV_HashtNode **)QV_Malloc(bytes);
    // Every chain must start as a null head, since lookups and walks stop at null.
    memset(b, 0, (size_t)bytes);
    self->buckets = b;
    self->num_buckets = newnumbuckets;
    return 0;
}

int QV_HashtCreate(QV_Hasht *self, int num_buckets, QV_HashtFnHash hash_f,
                   QV_HashtFnCompare compare_f, QV_FnDiscard discard_f) {
    int rc = QV_HashtAllocateBuckets(self, num_buckets <= 0 ? 211 : num_buckets);
    if (rc < 0)
        return rc;
    self->num_entries = 0;
    self->hash_f = hash_f;
    self->compare_f = compare_f;
    self->discard_f = discard_f;
    // An average of two entries per bucket is allowed: a table of 83 buckets holds 166 entries,
    // and the 167th makes it grow to 167 buckets.
    self->max_avg_bucket_size = 2;
    return 0;
}

int QV_HashtCreateCS(QV_Hasht *self, int num_buckets, QV_FnDiscard discard_f) {
    return QV_HashtCreate(self, num_buckets, QV_HashtHashPJW, QV_HashtStrEqual, discard_f);
}

int QV_HashtCreateCI(QV_Hasht *self, int num_buckets, QV_FnDiscard discard_f) {
    return QV_HashtCreate(self, num_buckets, QV_HashtHashPJWCI, QV_HashtStrEqualCI, discard_f);
}

QV_Hasht *QV_HashtAlloc(int num_buckets, QV_HashtFnHash hash_f, QV_HashtFnCompare compare_f,
                        QV_FnDiscard discard_f) {
    QV_Hasht *self = (QV_Hasht *)QV_Malloc((int)sizeof(QV_Hasht));
    // QV_HashtCreate does not set the caller's iterator field i, so clearing the record gives it a
    // defined start.
    memset(self, 0, sizeof *self);
    if (QV_HashtCreate(self, num_buckets, hash_f, compare_f, discard_f) < 0) {
        free(self);
        return nullptr;
    }
    return self;
}

QV_Hasht *QV_HashtAllocCS(int num_buckets, QV_FnDiscard discard_f) {
    return QV_HashtAlloc(num_buckets, QV_HashtHashPJW, QV_HashtStrEqual, discard_f);
}

QV_Hasht *QV_HashtAllocCI(int num_buckets, QV_FnDiscard discard_f) {
    return QV_HashtAlloc(num_buckets, QV_HashtHashPJWCI, QV_HashtStrEqualCI, discard_f);
}

// Keeps num_buckets while the array becomes null, so the record must go through QV_HashtCreate
// again before any other table operation.
void QV_HashtDestroy(QV_Hasht *self) {
    for (int b = 0; b < self->num_buckets; ++b) {
        QV_HashtNode *n = self->buckets[b];
        while (n) {
            // The link is read before the node is freed.
            QV_HashtNode *next = n->next;
            free(n->key);
            if (self->discard_f)
                self->discard_f(n->value);
            free(n);
            n = next;
        }
    }
    free(self->buckets);
    self->buckets = nullptr;
    self->num_entries = 0;
}

void QV_HashtFree(QV_Hasht *self) {
    if (!self)
        return;
    QV_HashtDestroy(self);
    free(self);
}

static QV_HashtNode *QV_HashtNodeAt(QV_Hasht *self, const char *key) {
    for (QV_HashtNode *n = self->buckets[bucketOf(self, key)]; n; n = n->next)
        if (self->compare_f(key, n->key))
            return n;
    return nullptr;
}

// The return code tells an absent key from a stored null value, which the pointer alone cannot do.
int QV_HashtAtGet(QV_Hasht *self, const char *key, QV_Elem *valuep) {
    QV_HashtNode *n = QV_HashtNodeAt(self, key);
    if (!n) {
        *valuep = nullptr;
        QV_Err(0, "key not in table");
        return -2;
    }
    *valuep = n->value;
    return 0;
}

QV_Elem QV_HashtFind(QV_Hasht *self, const char *key) {
    QV_HashtNode *n = QV_HashtNodeAt(self, key);
    return n ? n->value : nullptr;
}

QV_Elem QV_HashtAt(QV_Hasht *self, const char *key) {
    QV_Elem value;
    // The result can be ignored because value is written on both paths.
    QV_HashtAtGet(self, key, &value);
    return value;
}

// Moves every node into a new array of (num_entries | 1) buckets. Nodes are taken from the head
// of each old chain and pushed onto the head of their new chain, so nodes that meet again in one
// bucket come out in reverse order. When the new array cannot be had, the old one stays.
static void grow(QV_Hasht *self) {
    QV_HashtNode **old = self->buckets;
    int oldCount = self->num_buckets;
    if (QV_HashtAllocateBuckets(self, self->num_entries | 1) < 0)
        return;
    for (int b = 0; b < oldCount; ++b) {
        while (QV_HashtNode *n = old[b]) {
            // The old chain is advanced before n->next is overwritten, or its remaining nodes
            // would be lost.
            old[b] = n->next;
            // Must run after the allocation, since bucketOf now divides by the new bucket count.
            int nb = bucketOf(self, n->key);
            n->next = self->buckets[nb];
            self->buckets[nb] = n;
        }
    }
    free(old);
}

// Does not look for an existing key; QV_HashtAtPut has already done so. Growth relinks nodes
// without copying them, so n stays valid after it.
static QV_HashtNode *QV_HashtInstall(QV_Hasht *self, const char *key, QV_Elem value) {
    QV_HashtNode *n = (QV_HashtNode *)QV_Malloc((int)sizeof(QV_HashtNode));
    n->key = QV_Strdup(key);
    n->value = value;
    int b = bucketOf(self, key);
    n->next = self->buckets[b];
    self->buckets[b] = n;
    self->num_entries++;
    if ((long)self->num_buckets * self->max_avg_bucket_size < self->num_entries)
        grow(self);
    return n;
}

int QV_HashtAtPut(QV_Hasht *self, const char *key, QV_Elem value) {
    QV_HashtNode *n = QV_HashtNodeAt(self, key);
    if (n) {
        // The old value is discarded before the new one is stored, so with a discard_f that frees,
        // value must not be the pointer already held here. The stored key copy stays, so a
        // case-insensitive table keeps the first spelling.
        if (self->discard_f)
            self->discard_f(n->value);
        n->value = value;
        return 0;
    }
    if (!QV_HashtInstall(self, key, value))
        return QV_Err(0, "couldn't install node");
    return 0;
}

int QV_HashtAtDiscard(QV_Hasht *self, const char *key) {
    // link points at the pointer leading to the current node, be it the bucket head or a next
    // field, so unlinking needs no special case for the first node.
    QV_HashtNode **link = &self->buckets[bucketOf(self, key)];
    while (*link && !self->compare_f(key, (*link)->key))
        link = &(*link)->next;
    QV_HashtNode *n = *link;
    if (!n)
        return QV_Err(0, "no such hashtable node");
    *link = n->next;
    free(n->key);
    if (self->discard_f)
        self->discard_f(n->value);
    free(n);
    self->num_entries--;
    return 0;
}

// Moves i to bucket b or the first non-empty bucket after it (num_buckets when none is left).
static void settle(QV_Hasht *self, QV_HashtIter *i, int b) {
    while (b < self->num_buckets && !self->buckets[b])
        ++b;
    i->bucket = b;
    i->node = b < self->num_buckets ? self->buckets[b] : nullptr;
}

int QV_HashtIRewind(QV_Hasht *self, QV_HashtIter *i) {
    settle(self, i, 0);
    return 0;
}

// The iterator already points past the entry just delivered, so that entry may be removed during a
// walk. Removing the one it points to leaves it dangling, and an insertion that grows the table
// disturbs the order. The key delivered is the table's own copy and dies with its entry.
int QV_HashtINext(QV_Hasht *self, QV_HashtIter *i, const char **keyp, QV_Elem *valuep) {
    if (i->bucket >= self->num_buckets || !i->node) {
        if (keyp)
            *keyp = nullptr;
        if (valuep)
            *valuep = nullptr;
        return 2;
    }
    if (keyp)
        *keyp = i->node->key;
    if (valuep)
        *valuep = i->node->value;
    i->node = i->node->next;
    if (!i->node)
        settle(self, i, i->bucket + 1);
    return 1;
}

// The position is local, so walks can nest and self->i is untouched. An action may discard the
// entry it was given, but no other that the walk has yet to reach.
int QV_HashtDo(QV_Hasht *self, QV_HashtFnAction action, QV_Arg arg) {
    QV_HashtIter i;
    const char *key;
    QV_Elem value;
    QV_HashtIRewind(self, &i);
    while (QV_HashtINext(self, &i, &key, &value) == 1)
        if (action(key, value, arg) != 0)
            return QV_Err(0, "halted by callback"), -4;
    return 0;
}

// Chained hash table with text keys and untyped values. The table owns its buckets, nodes and key
// copies; values stay the caller's, except that each value leaving the table goes to discard_f.
#pragma once

#include "QV_Types.h"

typedef int (*QV_HashtFnHash)(const char *key);
// Takes (search key, stored key); non-zero when they are equal.
typedef int (*QV_HashtFnCompare)(const char *key, const char *stored);
typedef int (*QV_HashtFnAction)(const char *key, QV_Elem value, QV_Arg arg);

typedef struct QV_HashtNode {
    char *key;
    QV_Elem value;
    struct QV_HashtNode *next;
} QV_HashtNode;

// An iteration position: bucket >= num_buckets means the walk is finished.
typedef struct QV_HashtIter {
    int bucket;
    QV_HashtNode *node;
} QV_HashtIter;

typedef struct QV_Hasht {
    int num_entries;
    int num_buckets;
    QV_HashtNode **buckets;
    QV_HashtFnHash hash_f;
    QV_HashtFnCompare compare_f;
    QV_FnDiscard discard_f;
    int max_avg_bucket_size;
    QV_HashtIter i; // free for the caller; no operation here touches it
} QV_Hasht;

// The PJW hash of key (bytes unsigned); always in 0 .. 2^28 - 1. The CI form lowers A-Z first.
int QV_HashtHashPJW(const char *key);
int QV_HashtHashPJWCI(const char *key);

// Initialises a caller-provided record; num_buckets <= 0 means 211. 0, or -3 with "couldn't
// allocate buckets". discard_f may be null.
int QV_HashtCreate(QV_Hasht *self, int num_buckets, QV_HashtFnHash hash_f,
                   QV_HashtFnCompare compare_f, QV_FnDiscard discard_f);
// QV_HashtCreate with case-sensitive (CS) or case-insensitive (CI) keys.
int QV_HashtCreateCS(QV_Hasht *self, int num_buckets, QV_FnDiscard discard_f);
int QV_HashtCreateCI(QV_Hasht *self, int num_buckets, QV_FnDiscard discard_f);

// A new record made with QV_Malloc and initialised; null when creation fails. Release it with
// QV_HashtFree.
QV_Hasht *QV_HashtAlloc(int num_buckets, QV_HashtFnHash hash_f, QV_HashtFnCompare compare_f,
                        QV_FnDiscard discard_f);
QV_Hasht *QV_HashtAllocCS(int num_buckets, QV_FnDiscard discard_f);
QV_Hasht *QV_HashtAllocCI(int num_buckets, QV_FnDiscard discard_f);

// Releases every node, key and (through discard_f) value, then the bucket array; the record stays.
void QV_HashtDestroy(QV_Hasht *self);
// QV_HashtDestroy, then the record itself; null does nothing.
void QV_HashtFree(QV_Hasht *self);

// 0 with the stored value through valuep; or -2 with null through valuep and "key not in table".
int QV_HashtAtGet(QV_Hasht *self, const char *key, QV_Elem *valuep);
// The stored value, or null for an absent key (which records "key not in table").
QV_Elem QV_HashtAt(QV_Hasht *self, const char *key);
// The stored value, or null for an absent key; records nothing.
QV_Elem QV_HashtFind(QV_Hasht *self, const char *key);
// Stores value under key, handing a replaced value to discard_f; 0, or -1 with "couldn't install
// node". The table may grow (see QV_Hasht.cpp).
int QV_HashtAtPut(QV_Hasht *self, const char *key, QV_Elem value);
// Removes the entry; 0, or -1 with "no such hashtable node".
int QV_HashtAtDiscard(QV_Hasht *self, const char *key);

// Iteration: buckets in ascending index, each chain from its head (newest first). IRewind always
// returns 0; INext returns 1 after delivering an entry, 2 (nulls through non-null out pointers)
// when none is left.
int QV_HashtIRewind(QV_Hasht *self, QV_HashtIter *i);
int QV_HashtINext(QV_Hasht *self, QV_HashtIter *i, const char **keyp, QV_Elem *valuep);

// Calls action on every entry in iteration order; 0, or -4 with "halted by callback" as soon as
// an action returns non-zero.
int QV_HashtDo(QV_Hasht *self, QV_HashtFnAction action, QV_Arg arg);

// Tree traversal and the properties built on it: a depth-first pre-order walk of a sphere's
// nodes (a node, then the subtrees of its children 1 to 4; roots in index order) with one action
// for nonterminal and one for terminal nodes, the integrity check, the histogram of component
// labels, the listing of one label's or colour's trixels and their collection into a buffer.
// The walks share one stack and are not re-entrant: an action must not start another walk.
#pragma once

#include "sqtQTypes.h"

// Labels 0 to SQTQ_HISTLABELS - 1 are counted by the histogram; other labels are left out of it.
enum { SQTQ_HISTLABELS = 8000 };

// Characters stored so far by sqtQCollectTrixels, and the size of its buffer.
extern unsigned int caller_offset;
extern unsigned int caller_bufsize;

// Walks the tree below root (root included) with the actions last set by a walk of this module.
// A stack overflow leaves the subtree out with a warning through sqtError (quit 0).
void q_dotree(SqtSqt sphere, SqtQnode *root);

// Walks the sphere calling user_term_action(sphere, node) on every terminal node (none when null).
void sqtQGeneric(SqtSqt sphere, Pvf user_term_action);

// Checks every node (a nonterminal has four children, a terminal none, terminal colours are 0 or
// 42) and prints "Checking Integrity of 0x<address>" and the counts on standard output. A
// structural fault prints the node; a colour other than 0 and 42 ends the process (status 1).
void sqtQIntegrity(SqtSqt sphere);

// Counts terminal nodes per label and stores the labels that occur, in increasing order, into
// lab_array with their counts in count_array, at most upto of them; returns the number stored.
int sqtQ3Labels(SqtSqt sphere, int *lab_array, int *count_array, int upto);

// Counts terminal nodes per label and prints "label  count" and one "%3d %7d" line per label
// that occurs, in increasing order, on standard output.
void sqtQShowStats(SqtSqt sphere);

// Writes tD "<compact name>" for every terminal node of colour color or label label (-1 selects
// nothing through that field) to the file filename, created with mode 0644 (less the umask) and
// emptied, or to standard output when filename is "tty". A file that cannot be opened, or a null
// filename, gives no output and no error.
void sqtQShowLabelColor(SqtSqt sphere, int label, int color, const char *filename);

// Stores " <compact name>" for every terminal node of label label, in walk order, into buffer of
// maxsize characters (NUL-terminated) and returns the characters stored without the NUL; the
// buffer is not touched when no node matches. A text that does not fit ends the process
// (status 1) with "Panic: size exceeded in sqtQCollectTrixel".
long sqtQCollectTrixels(SqtSqt sphere, int label, char *buffer, unsigned int maxsize);

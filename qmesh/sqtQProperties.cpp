// Walks of a sphere's quadtrees with an explicit stack of 300 nodes (a pre-order walk needs at
// most three entries per level plus four, far below that for 31 levels), and the properties
// computed on them. The actions, filters, output descriptor, caller's buffer, integrity counts and
// label histogram are module statics that each operation sets before it walks.
#include "sqtQProperties.h"
#include "sqtQStack.h"

#include "sqtError.h"
#include "sqtInOut.h"
#include "sqtLocation.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>


// The actions of the current walk; null calls nothing.
static Pvf nonterm_action = nullptr;
static Pvf term_action = nullptr;
// The label and colour the listing and collecting actions select; -1 selects nothing.
static int label_filter = -1;
static int color_filter = -1;
// Descriptor of the listing's output; negative = no output.
static int dump_file = -1;
// The buffer of the collecting walk; caller_offset and caller_bufsize are exported.
static char *caller_buffer = nullptr;
unsigned int caller_offset = 0;
unsigned int caller_bufsize = 0;
// Counts of the last integrity check.
static int nonterminalCount = 0, terminalCount = 0;
static int foregroundCount = 0, backgroundCount = 0;
// Terminal nodes per label, from the last sqtQ3Labels or sqtQShowStats.
static int labelHistogram[SQTQ_HISTLABELS];
// The walking stack of this module.
static SqtQStack walk = {{}, walk.entries + SQTQ_STACK};

static void q_dosphere(SqtSqt sphere, Pvf na, Pvf ta);
static void q_ac_null(SqtSqt sphere, SqtQnode *q);
static void q_ac_stats(SqtSqt sphere, SqtQnode *q);
static void q_ac_familytest(SqtSqt sphere, SqtQnode *q);
static void q_ac_label_color(SqtSqt sphere, SqtQnode *q);
static void q_ac_collect(SqtSqt sphere, SqtQnode *q);
static void fillHistogram(SqtSqt sphere);

void q_dotree(SqtSqt sphere, SqtQnode *root) {
    if (q_push(&walk, root) != 0)
        sqtError(0, 0, "Dotree Push Error");
    while (q_stack(&walk)) {
        SqtQnode *p = q_pop(&walk);
        if (q_nonterm(p)) {
            if (nonterm_action != nullptr)
                nonterm_action(sphere, p);
            for (int i = 4; i >= 1; --i)
                if (p->sons[i] != nullptr && q_push(&walk, p->sons[i]) != 0)
                    sqtError(0, 0, "DoTree Push Error");
        } else if (term_action != nullptr) {
            term_action(sphere, p);
        }
    }
}

static void q_dosphere(SqtSqt sphere, Pvf na, Pvf ta) {
    nonterm_action = na;
    term_action = ta;
    for (int i = 0; i < 20; ++i)
        q_dotree(sphere, &sphere[i]);
}

void sqtQGeneric(SqtSqt sphere, Pvf user_term_action) {
    q_dosphere(sphere, nullptr, user_term_action);
}

static void q_ac_null(SqtSqt sphere, SqtQnode *q) {
    (void)sphere;
    (void)q;
}

static void q_ac_stats(SqtSqt sphere, SqtQnode *q) {
    (void)sphere;
    if (q->body.nonterm)
        sqtError(1, 0, "Panic: Nonterminal in \"stats\"");
    int label = q->body.complabel;
    if (label >= 0 && label < SQTQ_HISTLABELS)
        labelHistogram[label]++;
}

static void q_ac_familytest(SqtSqt sphere, SqtQnode *q) {
    char msg[64];
    int children = 0;
    for (int i = 1; i <= 4; ++i)
        if (q->sons[i] != nullptr)
            children++;
    if (q->body.nonterm) {
        nonterminalCount++;
        if (children != 4)
            sq_Qprint(sphere, q, "Non Term, not enough children");
        return;
    }
    terminalCount++;
    if (q->body.color == 42)
        foregroundCount++;
    else if (q->body.color == 0)
        backgroundCount++;
    else
        sqtError(1, 0, "Fatal error encountered color %d", q->body.color);
    if (children != 0) {
        snprintf(msg, sizeof msg, "Terminal node has %d children", children);
        sq_Qprint(sphere, q, msg);
    }
}

void sqtQIntegrity(SqtSqt sphere) {
    nonterminalCount = terminalCount = foregroundCount = backgroundCount = 0;
    q_reset(&walk);
    q_dosphere(sphere, q_ac_familytest, q_ac_familytest);
    printf("Checking Integrity of 0x%lx\n", (unsigned long)(uintptr_t)sphere);
    printf("((NT %d)(Tc %d)(Allcolors %d (Fg %d)(Bg %d))\n", nonterminalCount, terminalCount,
           foregroundCount + backgroundCount, foregroundCount, backgroundCount);
}

static void fillHistogram(SqtSqt sphere) {
    memset(labelHistogram, 0, sizeof labelHistogram);
    q_dosphere(sphere, q_ac_null, q_ac_stats);
}

int sqtQ3Labels(SqtSqt sphere, int *lab_array, int *count_array, int upto) {
    fillHistogram(sphere);
    int np = 0;
    for (int label = 0; label < SQTQ_HISTLABELS && np < upto; ++label)
        if (labelHistogram[label] != 0) {
            lab_array[np] = label;
            count_array[np] = labelHistogram[label];
            np++;
        }
    return np;
}

void sqtQShowStats(SqtSqt sphere) {
    fillHistogram(sphere);
    printf("label  count\n");
    for (int label = 0; label < SQTQ_HISTLABELS; ++label)
        if (labelHistogram[label] != 0)
            printf("%3d %7d\n", label, labelHistogram[label]);
}

static void q_ac_label_color(SqtSqt sphere, SqtQnode *q) {
    if (q->body.nonterm)
        sqtError(1, 0, "Panic: Nonterminal in \"showlabel\"");
    Sqt_Trixel tra;
    char name[40], line[64];
    sq_Q2tr(sphere, q, &tra);
    sqtOutput(&tra, name);
    if (q->body.color != color_filter && q->body.complabel != label_filter)
        return;
    int n = snprintf(line, sizeof line, "tD \"%s\"\n", name);
    if (dump_file >= 0) {
        // A failed write leaves the listing incomplete, as a file that cannot be opened leaves it
        // empty: a diagnostic export, not worth ending the walk for.
        ssize_t done = write(dump_file, line, (size_t)n);
        (void)done;
    }
}

void sqtQShowLabelColor(SqtSqt sphere, int label, int color, const char *filename) {
    label_filter = label;
    color_filter = color;
    if (filename != nullptr && strcmp(filename, "tty") == 0) {
        // The lines go to descriptor 1 directly; what printf buffered must come first.
        fflush(stdout);
        dump_file = 1;
    } else if (filename != nullptr) {
        int fd = open(filename, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
        dump_file = fd >= 0 ? open(filename, O_WRONLY | O_CLOEXEC) : -1;
    } else {
        dump_file = -1;
    }
    q_dosphere(sphere, q_ac_null, q_ac_label_color);
    if (dump_file >= 3)
        close(dump_file);
    dump_file = -1;
}

static void q_ac_collect(SqtSqt sphere, SqtQnode *q) {
    if (q->body.nonterm)
        sqtError(1, 0, "Panic: Nonterminal in \"Collect\"");
    if (q->body.complabel != label_filter)
        return;
    Sqt_Trixel tra;
    char piece[40];
    sq_Q2tr(sphere, q, &tra);
    piece[0] = ' ';
    sqtOutput(&tra, piece + 1);
    unsigned int n = (unsigned int)strlen(piece);
    if ((unsigned long)caller_offset + n + 1 > caller_bufsize)
        sqtError(1, 0, "Panic: size exceeded in sqtQCollectTrixel");
    memcpy(caller_buffer + caller_offset, piece, n + 1);
    caller_offset += n;
}

long sqtQCollectTrixels(SqtSqt sphere, int label, char *buffer, unsigned int maxsize) {
    label_filter = label;
    caller_buffer = buffer;
    caller_offset = 0;
    caller_bufsize = maxsize;
    q_dosphere(sphere, q_ac_null, q_ac_collect);
    return (long)caller_offset;
}

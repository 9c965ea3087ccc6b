// mkcatalogue: makes a granule catalogue from CSV, GeoJSON or STAC Item files, or a simulated
// one, or writes a catalogue back out as STAC Items. The catalogue appears whole or not at all:
// any bad granule stops it before anything is visible.
#include "catImport.h"
#include "catSimulate.h"
#include "catStacExport.h"

#include "catStore.h"

#include "QV.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

// Where the Items of an export say they are served unless told: ./zel serve's address.
#define DEFAULT_SITE "http://127.0.0.1:8080"

// Exits with status 2 and does not return, so callers go on as if the arguments they tested were
// good.
static void usage(void) {
    fprintf(stderr,
            "usage: mkcatalogue -o CATALOGUE --import FILE [--import FILE ...]\n"
            "       mkcatalogue -o CATALOGUE --simulate DAYS\n"
            "       mkcatalogue --export-stac FILE CATALOGUE [--site URL]\n"
            "CATALOGUE is a PostgreSQL connection text when it starts with\n"
            "postgresql:// or postgres:// or with keyword= (host=... dbname=...),\n"
            "else an SQLite file (./a=b.sqlite is a file).\n"
            "An imported FILE is CSV, GeoJSON or STAC Items (an ItemCollection, one Item,\n"
            "or one Item a line). --export-stac writes every granule to FILE (- for standard\n"
            "output) as STAC Items, one a line, linked as served at URL (URL/stac and\n"
            "URL/cgi-bin; " DEFAULT_SITE " unless given).\n");
    exit(2);
}

// Prints the reason last recorded in QV_Errstr after what, and returns 1 for the caller to pass on
// as the exit status; mistakes in the arguments give 2 instead.
static int fail(const char *what) {
    fprintf(stderr, "mkcatalogue: %s: %s\n", what, QV_Errstr);
    return 1;
}

// mkcatalogue --export-stac FILE CATALOGUE [--site URL]
static int exportStac(int argc, char **argv) {
    // Four arguments count the program name, the option, FILE and CATALOGUE; six add --site and
    // its URL, accepted only in that last place.
    if (argc != 4 && !(argc == 6 && strcmp(argv[4], "--site") == 0))
        usage();
    std::string site = argc == 6 ? argv[5] : DEFAULT_SITE;
    // The site is written into every Item as it stands, in JSON texts and URLs, so it may hold
    // only what a URL holds unescaped.
    bool plain = site.find_first_of("\"\\<>`{}|^") == std::string::npos;
    // Bytes beyond ASCII fail this test whether char is signed (they are negative) or unsigned
    // (they are above 127).
    for (char c : site)
        plain &= c > ' ' && c < 127;
    if ((site.rfind("http://", 0) != 0 && site.rfind("https://", 0) != 0) || !plain) {
        fprintf(stderr, "mkcatalogue: --site takes a URL that starts with http:// or https://, "
                        "without spaces or quotes\n");
        return 2;
    }
    while (site.back() == '/')
        site.pop_back();
    // The export is renamed over FILE at its end, which would replace an SQLite catalogue with its
    // own Items. Comparing device and inode also catches another spelling of the path or a link; a
    // FILE that does not exist yet fails stat and passes.
    struct stat out, in;
    if (stat(argv[2], &out) == 0 && stat(argv[3], &in) == 0 && out.st_dev == in.st_dev &&
        out.st_ino == in.st_ino) {
        fprintf(stderr, "mkcatalogue: %s is the catalogue itself\n", argv[2]);
        return 1;
    }
    CatStore *store = catOpen(argv[3]);
    if (!store)
        return fail("couldn't open the catalogue");
    int rc = catExportStacFile(store, CatStacPlaces{site + "/stac", site + "/cgi-bin"}, argv[2]);
    catClose(store);
    return rc < 0 ? fail("couldn't export the catalogue") : 0;
}

int main(int argc, char **argv) {
    if (argc > 1 && strcmp(argv[1], "--export-stac") == 0)
        return exportStac(argc, argv);
    const char *target = nullptr;
    std::vector<const char *> imports;
    // Stays -1 without --simulate, which also keeps the simulation loop below from running.
    long days = -1;
    for (int i = 1; i < argc; ++i) {
        // Every option here takes a value, so an option standing last is an error, and argv[++i]
        // below stays inside the arguments.
        if (i + 1 >= argc)
            usage();
        if (strcmp(argv[i], "-o") == 0)
            target = argv[++i];
        else if (strcmp(argv[i], "--import") == 0)
            imports.push_back(argv[++i]);
        else if (strcmp(argv[i], "--simulate") == 0) {
            char *end;
            days = strtol(argv[++i], &end, 10);
            if (*end || days < 1 || days > 36600) {
                fprintf(stderr, "mkcatalogue: --simulate takes a number of days from 1 to 36600\n");
                return 2;
            }
        } else
            usage();
    }
    // Exactly one source is required: with neither, both sides are true, and with both, both are
    // false, so either case ends in usage.
    if (!target || imports.empty() == (days < 0))
        usage();

    std::vector<CatGranule> granules;
    std::vector<std::string> places;
    if (!imports.empty()) {
        int bad = 0;
        for (const char *file : imports) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                fprintf(stderr, "mkcatalogue: %s: cannot read it\n", file);
                return 1;
            }
            std::stringstream text;
            text << in.rdbuf();
            std::vector<std::string> errors, where;
            // Granules gather over all the files while where starts empty for each, so places[k]
            // describes granules[k] only if an import adds as many entries to one as to the other.
            // A file with errors doesn't stop the loop, so one run reports the bad granules of the
            // later files too.
            if (catImportText(text.str(), &granules, &where, &errors, 20) < 0) {
                for (const std::string &e : errors)
                    fprintf(stderr, "mkcatalogue: %s: %s\n", file, e.c_str());
                bad = 1;
            }
            for (size_t k = 0; k < where.size(); ++k)
                places.push_back(std::string(file) + ": " + where[k]);
        }
        // Ids must be unique across all the files. emplace keeps the first entry, so an id at
        // positions 0, 4 and 7 is reported twice, both times against position 0.
        std::map<std::string, size_t> seen;
        for (size_t k = 0; k < granules.size(); ++k) {
            auto [it, fresh] = seen.emplace(granules[k].id, k);
            if (!fresh) {
                fprintf(stderr, "mkcatalogue: %s: the id %s is already used at %s\n",
                        places[k].c_str(), granules[k].id.c_str(), places[it->second].c_str());
                bad = 1;
            }
        }
        if (bad) {
            fprintf(stderr, "mkcatalogue: nothing written\n");
            return 1;
        }
        // Sorted only now, since the duplicate check needs granules still in step with places.
        // With ids unique, the order is the same whatever the order of the files.
        std::sort(granules.begin(), granules.end(), [](const CatGranule &a, const CatGranule &b) {
            return a.start < b.start || (a.start == b.start && a.id < b.id);
        });
    }

    CatWriter *w = catWriterOpen(target);
    if (!w)
        return fail("couldn't start the catalogue");
    // Does nothing for a simulation, where granules is still empty.
    for (const CatGranule &g : granules)
        if (catWriterAdd(w, g) < 0) {
            catWriterAbort(w);
            return fail("couldn't write the catalogue");
        }
    // One day is held at a time. As each day's granules start on that day, taking the days in turn
    // keeps the whole sequence in the order of start, then id.
    for (long day = 0; day < days; ++day) {
        catSimulateDay((int)day, &granules);
        for (const CatGranule &g : granules)
            if (catWriterAdd(w, g) < 0) {
                catWriterAbort(w);
                return fail("couldn't write the catalogue");
            }
    }
    if (catWriterFinish(w) < 0)
        return fail("couldn't write the catalogue");
    return 0;
}

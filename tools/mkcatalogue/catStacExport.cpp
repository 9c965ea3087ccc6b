// Granule numbers run from 1 in the order of start, then id, so reading them in batches of
// consecutive numbers gives the search's order without sorting, and only one batch is held at a
// time. No state.
#include "catStacExport.h"

#include "QV.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// Granules read and written at a time: enough that a database's round trips cost little, few
// enough that a batch of large footprints stays small.
enum { CAT_EXPORT_BATCH = 1024 };

int catExportStac(CatStore *store, const CatStacPlaces &places, FILE *out) {
    const CatMeta &meta = catStoreMeta(store);
    std::vector<long long> gids;
    std::vector<CatFetched> batch;
    std::string text;
    for (long long first = 1; first <= meta.count; first += CAT_EXPORT_BATCH) {
        long long last = std::min(meta.count, first + CAT_EXPORT_BATCH - 1);
        gids.clear();
        for (long long gid = first; gid <= last; ++gid)
            gids.push_back(gid);
        batch.clear();
        if (catFetch(store, gids, CAT_FETCH_ID | CAT_FETCH_OUTLINE, &batch) < 0)
            return -1;
        if (batch.size() != gids.size())
            return QV_Err(0, "granules %lld to %lld are not all in the catalogue", first, last);
        text.clear();
        for (const CatFetched &g : batch) {
            if (g.cid < 0 || (size_t)g.cid >= meta.collections.size())
                return QV_Err(0, "granule %lld names no collection of the catalogue", g.gid);
            catStacItemWrite(g, meta.collections[(size_t)g.cid], places, &text);
            text += '\n';
        }
        if (fwrite(text.data(), 1, text.size(), out) != text.size())
            return QV_Err(errno, "cannot write the Items: %s", strerror(errno));
    }
    return 0;
}

int catExportStacFile(CatStore *store, const CatStacPlaces &places, const char *path) {
    if (strcmp(path, "-") == 0) {
        if (catExportStac(store, places, stdout) < 0)
            return -1;
        if (fflush(stdout) != 0)
            return QV_Err(errno, "cannot write the Items: %s", strerror(errno));
        return 0;
    }
    // Written beside its final name and renamed over it only when whole, so a reader of the file
    // never meets a part of it, and a failed export leaves whatever was there before.
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return QV_Err(errno, "cannot write %s: %s", path, strerror(errno));
    // mkstemp makes the file its owner's alone; it gets the mode any new file of ours would.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) < 0) {
        int e = errno;
        close(fd);
        unlink(temp.c_str());
        return QV_Err(e, "cannot write %s: %s", path, strerror(e));
    }
    FILE *out = fdopen(fd, "w");
    if (!out) {
        int e = errno;
        close(fd);
        unlink(temp.c_str());
        return QV_Err(e, "cannot write %s: %s", path, strerror(e));
    }
    int rc = catExportStac(store, places, out);
    if (fclose(out) != 0 && rc == 0)
        rc = QV_Err(errno, "cannot write %s: %s", path, strerror(errno));
    if (rc == 0 && rename(temp.c_str(), path) < 0)
        rc = QV_Err(errno, "cannot write %s: %s", path, strerror(errno));
    if (rc < 0)
        unlink(temp.c_str());
    return rc;
}

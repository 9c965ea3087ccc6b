// zelwms's request from start to answer. An answer is written only once it is complete, so a
// client gets a picture or a report, never the start of one and then the other. No state beyond
// the one request's.
#include "ZW_Service.h"

#include "ZW_Answer.h"
#include "ZW_Capabilities.h"
#include "ZW_FeatureInfo.h"
#include "ZW_Map.h"

#include "QV.h"
#include "catExtent.h"
#include "catStore.h"

#include <stdio.h>

static int answerReport(const ZW_Error &err);
static int answerMapError(const ZW_Picture &picture, const ZW_Error &err);
static int answer(int status, const char *type, const std::string &body, ZW_Keeping keeping);
static CatStore *openCatalogue(void);
static int answerCapabilities(void);
static int answerMap(const ZW_Params &params);
static int answerFeatureInfo(ZW_Params params);
static int readFilter(const ZW_MapRequest &map, ZW_GranuleFilter *filter, ZW_Error *err);

int ZW_GranulesBox(CatStore *store, double box[4]) {
    std::vector<CatExtent> extents;
    if (catCollectionExtents(store, &extents) < 0)
        return -1;
    CatExtent all;
    for (const CatExtent &e : extents) {
        if (e.count == 0)
            continue;
        all.count += e.count;
        all.s = std::min(all.s, e.s);
        all.n = std::max(all.n, e.n);
        all.degrees |= e.degrees;
    }
    if (all.count == 0) {
        box[0] = -180, box[1] = -90, box[2] = 180, box[3] = 90;
        return 0;
    }
    // A box's longitudes increase from west to east: one across 180 degrees is all of them.
    CatBox b = catExtentBox(all);
    bool across = b.w + b.width > 180;
    box[0] = across ? -180 : b.w, box[2] = across ? 180 : b.w + b.width;
    box[1] = b.s, box[3] = b.n;
    return 0;
}

int ZW_Main(void) {
    QV_SetDieHandler(ZW_DieHandler);
    if (QV_Init() < 0)
        QV_Die(-1, "couldn't init library");
    ZW_Params params;
    ZW_Error err;
    ZW_Operation op;
    if (ZW_ReadParams(&params, &err) < 0 || ZW_ReadOperation(params, &op, &err) < 0)
        return answerReport(err);
    switch (op) {
    case ZW_GET_CAPABILITIES:
        return answerCapabilities();
    case ZW_GET_MAP:
        return answerMap(params);
    default:
        return answerFeatureInfo(params);
    }
}

static int answerReport(const ZW_Error &err) {
    return answer(200, "text/xml", ZW_ExceptionReport(err), ZW_KEEP_NEVER);
}

// An error of a map request, answered as its EXCEPTIONS asks: the report, or a picture of the
// asked size and format, blank or with the message in it.
static int answerMapError(const ZW_Picture &picture, const ZW_Error &err) {
    if (picture.exceptions == ZW_EXCEPTIONS_XML)
        return answerReport(err);
    gdImagePtr im = ZW_ErrorPicture(picture, err);
    std::string bytes;
    if (!im || ZW_EncodePicture(im, picture, &bytes) < 0)
        QV_Die(-1, "couldn't make the picture of an error");
    gdImageDestroy(im);
    return answer(200, picture.png ? "image/png" : "image/gif", bytes, ZW_KEEP_NEVER);
}

// Writes the answer or dies saying that it could not.
static int answer(int status, const char *type, const std::string &body, ZW_Keeping keeping) {
    if (ZW_WriteAnswer(status, type, body, keeping, stdout) < 0)
        QV_Die(0, "couldn't write the answer");
    return 0;
}

static CatStore *openCatalogue(void) {
    CatStore *store = ZW_OpenCatalogue();
    if (!store)
        QV_Die(-1, "couldn't open the catalogue");
    return store;
}

static int answerCapabilities(void) {
    CatStore *store = openCatalogue();
    double box[4];
    std::string time;
    if (ZW_GranulesBox(store, box) < 0 || ZW_GranulesTimeDimension(store, &time) < 0)
        QV_Die(-1, "couldn't read the catalogue's extent");
    catClose(store);
    return answer(200, "text/xml", ZW_Capabilities(ZW_OnlineResource(), QV_MaxPixels(), box, time),
                  ZW_KEEP_NEVER);
}

static bool namesGranules(const ZW_MapRequest &map) {
    for (const std::string &name : map.layers)
        if (name == "granules")
            return true;
    return false;
}

static int answerMap(const ZW_Params &params) {
    ZW_MapRequest map;
    ZW_Error err;
    if (ZW_ReadMapRequest(params, QV_MaxPixels(), &map, &err) < 0)
        return answerMapError(map.picture, err);
    ZW_GranuleFilter filter;
    bool granules = namesGranules(map);
    if (granules && readFilter(map, &filter, &err) < 0)
        return answerMapError(map.picture, err);
    // A map of the base layers alone depends only on the request and the installation.
    if (!granules && ZW_NotModified()) {
        if (ZW_WriteNotModified(stdout) < 0)
            QV_Die(0, "couldn't write the answer");
        return 0;
    }
    CatStore *store = granules ? openCatalogue() : nullptr;
    gdImagePtr im = ZW_DrawMap(map, store, filter, &err);
    if (store)
        catClose(store);
    if (!im)
        QV_Die(-1, "%s", err.text.c_str());
    std::string bytes;
    if (ZW_EncodePicture(im, map.picture, &bytes) < 0)
        QV_Die(-1, "couldn't encode the picture");
    gdImageDestroy(im);
    return answer(200, map.picture.png ? "image/png" : "image/gif", bytes,
                  granules ? ZW_KEEP_NEVER : ZW_KEEP_INSTALLATION);
}

static int answerFeatureInfo(ZW_Params params) {
    // The map part names the picture that was clicked; its FORMAT and EXCEPTIONS do not concern
    // this answer, which is a document or the report.
    for (auto &pair : params.pairs)
        if (pair.first == "format")
            pair.second = "image/png";
        else if (pair.first == "exceptions")
            pair.second = "XML";
    if (!ZW_Param(params, "format"))
        params.pairs.push_back({"format", "image/png"});
    ZW_MapRequest map;
    ZW_Error err;
    if (ZW_ReadMapRequest(params, QV_MaxPixels(), &map, &err) < 0)
        return answerReport(err);
    MapWindow win = ZW_Window(map);
    if (mapWindowValid(win) < 0)
        return answerReport({"InvalidParameterValue", "the window cannot be drawn (BBOX and CRS)"});
    auto text = [&](const char *name) {
        const std::string *v = ZW_Param(params, name);
        return v ? v->c_str() : "";
    };
    ZW_FeatureQuery query;
    ZW_Fault fault;
    if (ZW_ReadFeatureQuery(win, map.layers, text("query_layers"), text("i"), text("j"),
                            text("info_format"), text("feature_count"), &query, &fault) < 0)
        return answerReport({fault.code, fault.message});
    ZW_GranuleFilter filter;
    if (readFilter(map, &filter, &err) < 0)
        return answerReport(err);
    CatStore *store = openCatalogue();
    std::string type, body;
    if (ZW_FeatureInfoAnswer(win, store, filter, query, &type, &body) < 0)
        QV_Die(-1, "couldn't search the catalogue");
    catClose(store);
    return answer(200, type.c_str(), body, ZW_KEEP_NEVER);
}

// TIME and COLLECTION as the granules layer reads them.
static int readFilter(const ZW_MapRequest &map, ZW_GranuleFilter *filter, ZW_Error *err) {
    ZW_Fault fault;
    if ((map.timeGiven && ZW_ParseTime(map.time.c_str(), filter, &fault) < 0) ||
        (map.collectionGiven && ZW_ParseCollections(map.collection.c_str(), filter, &fault) < 0)) {
        *err = {fault.code, fault.message};
        return -1;
    }
    return 0;
}

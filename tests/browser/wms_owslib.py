"""Reads our map service through Debian's OWSLib (WebMapService, version 1.3.0), as a user would.

Usage: wms_owslib.py SERVICE_URL OUT_DIR PLACES_JSON

Prints one JSON object with what OWSLib read: the service's identification, each layer's CRSs,
geographic box and whether it is queryable; the GetMap pictures it fetched (written to OUT_DIR as
crs84.png, epsg4326.png and auto2.png, with the request each was asked by); the granule ids
GetFeatureInfo gave at each place of PLACES_JSON ({"name": [lon, lat], ...}) in each of the
three info formats; and what a GetMap in a CRS the service does not offer raised.
A missing OWSLib or a failing request ends the program with status 1 and the reason on standard
error, so the calling test fails saying what went wrong.
"""

import json
import os
import re
import sys

try:
    from owslib.util import ServiceException
    from owslib.wms import WebMapService
except ImportError as err:
    sys.exit(f"OWSLib is missing (./zel test installs python3-owslib): {err}")

# The whole world at two pixels a degree; OWSLib takes the box longitude first and orders it as
# each CRS wants (latitude first for EPSG:4326 in 1.3.0).
WORLD = (-180.0, -90.0, 180.0, 90.0)
SIZE = (720, 360)
# The orthographic globe centred on 10° E, 50° N, its whole disc on the projection plane.
AUTO2 = "AUTO2:42003,1,10,50"
EARTH = 6378137.0
BASE = ["land", "coastlines"]


def get_map(wms, out_dir, name, crs, bbox):
    answer = wms.getmap(layers=BASE, styles=[], srs=crs, bbox=bbox, size=SIZE,
                        format="image/png")
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(answer.read())
    return {"file": name, "request": wms.request}


def feature_ids(wms, place, info_format):
    # A window of 1° a pixel centred on the place, so that pixel (50, 50) is the place itself.
    lon, lat = place
    answer = wms.getfeatureinfo(layers=["granules"], srs="CRS:84",
                                bbox=(lon - 50, lat - 50, lon + 50, lat + 50), size=(100, 100),
                                format="image/png", query_layers=["granules"],
                                info_format=info_format, xy=(50, 50), feature_count=10)
    text = answer.read().decode("utf-8")
    if info_format == "text/html":
        # The test's granules are named by a capital and a digit, which nothing else in a page
        # of their listing is.
        return sorted(set(re.findall(r"\b[A-Z][0-9]\b", text)))
    return sorted(f["id"] for f in json.loads(text)["features"])


def main(url, out_dir, places):
    wms = WebMapService(url, version="1.3.0")
    layers = {
        name: {
            "crs": sorted(layer.crsOptions),
            "wgs84": list(layer.boundingBoxWGS84 or []),
            "queryable": bool(layer.queryable),
            "dimensions": sorted(getattr(layer, "dimensions", {}) or {}),
        }
        for name, layer in wms.contents.items()
    }
    maps = [
        get_map(wms, out_dir, "crs84.png", "CRS:84", WORLD),
        get_map(wms, out_dir, "epsg4326.png", "EPSG:4326", WORLD),
        get_map(wms, out_dir, "auto2.png", AUTO2, (-EARTH, -EARTH / 2, EARTH, EARTH / 2)),
    ]
    info = {
        fmt: {name: feature_ids(wms, place, fmt) for name, place in places.items()}
        for fmt in ("application/json", "application/geo+json", "text/html")
    }
    try:
        wms.getmap(layers=BASE, styles=[], srs="EPSG:32633", bbox=WORLD, size=SIZE,
                   format="image/png")
        bad_crs = {"raised": None}
    except ServiceException as err:
        bad_crs = {"raised": type(err).__name__, "message": str(err)[:400]}
    return {
        "title": wms.identification.title,
        "type": wms.identification.type,
        "version": wms.identification.version,
        "operations": sorted(op.name for op in wms.operations),
        "formats": wms.getOperationByName("GetMap").formatOptions,
        "layers": layers,
        "maps": maps,
        "info": info,
        "badCrs": bad_crs,
    }


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    try:
        print(json.dumps(main(sys.argv[1], sys.argv[2], json.loads(sys.argv[3]))))
    except Exception as err:  # the client's own words are what the test reports
        sys.exit(f"OWSLib failed: {type(err).__name__}: {err}")

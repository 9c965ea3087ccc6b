"""Reads a STAC API as an OGC API Features service through Debian's OWSLib, as a user would.

Usage: stac_owslib.py BASE_URL COLLECTION LIMIT

Prints one JSON object with what OWSLib read: the conformance classes, the OpenAPI document's
paths (found through the landing page's service-desc link), the collections' ids, the one named
as OWSLib reads it, a page of its items (at most LIMIT), the first of them read by itself, and
how many of its items lie in a box and a time interval.
A missing OWSLib or a failing request ends the program with status 1 and the reason on standard
error, so the calling test fails saying what went wrong.
"""

import json
import sys

try:
    from owslib.ogcapi.features import Features
except ImportError as err:
    sys.exit(f"OWSLib is missing (./zel test installs python3-owslib): {err}")


# A box and a time interval, which OWSLib writes into the query (its commas, colons and slash
# percent-encoded).
BBOX = [-60, -60, 60, 60]
DATETIME = "2025-01-01T00:00:00Z/2025-01-01T12:00:00Z"


def main(base, collection_id, limit):
    api = Features(base)
    page = api.collection_items(collection_id, limit=limit)
    selected = api.collection_items(collection_id, bbox=BBOX, datetime=DATETIME, limit=1)
    features = page.get("features", [])
    first = features[0]["id"] if features else None
    return {
        "conformsTo": api.conformance().get("conformsTo", []),
        "openapiPaths": sorted(api.api().get("paths", {})),
        "collections": [c["id"] for c in api.collections()["collections"]],
        "collection": api.collection(collection_id),
        "items": [f["id"] for f in features],
        "numberMatched": page.get("numberMatched"),
        "item": api.collection_item(collection_id, first) if first else None,
        "selected": {
            "bbox": BBOX,
            "datetime": DATETIME,
            "numberMatched": selected.get("numberMatched"),
        },
    }


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    try:
        print(json.dumps(main(sys.argv[1], sys.argv[2], int(sys.argv[3]))))
    except Exception as err:  # the client's own words are what the test reports
        sys.exit(f"OWSLib failed: {type(err).__name__}: {err}")

// zelwms's capabilities document: the service, its operations and formats, the exception
// formats, and one layer per map layer under a root layer holding the CRSs they share.
#pragma once

#include <string>

// Where the service is: its address as the client reached it, from HTTPS, HTTP_HOST (else
// SERVER_NAME and SERVER_PORT) and SCRIPT_NAME.
std::string ZW_OnlineResource(void);

// The WMS_Capabilities document, version 1.3.0: Service (Name WMS, Title, OnlineResource
// onlineResource, MaxWidth and MaxHeight from maxPixels, at most 65535 a side), Request
// (GetCapabilities text/xml, GetMap image/png and image/gif, GetFeatureInfo application/geo+json,
// application/json and text/html, each by GET and POST at onlineResource), Exception (XML,
// INIMAGE, BLANK) and the layers: land, coastlines, lakes_rivers, boundaries, grid and the
// queryable granules, each with its EX_GeographicBoundingBox and a BoundingBox in CRS:84 and in
// EPSG:4326 in that CRS's own axis order. granulesBox is the granules' west, south, east, north
// in degrees; timeDimension the granules layer's Dimension element (empty: none).
std::string ZW_Capabilities(const std::string &onlineResource, long long maxPixels,
                            const double granulesBox[4], const std::string &timeDimension);

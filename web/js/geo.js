// Picture positions and geographic positions for the pictures of the page (the flat picture, the
// globe and the two polar views), and the requests that draw them. Pure functions without the
// page, so they can be checked outside a browser.
//
// The programs place marks by truncating a projected offset toward zero, so a click is turned
// into a position that the program's own placement brings back to the clicked pixel: aimOffset
// picks the middle of the interval that truncates to the wanted offset.

const RAD = Math.PI / 180;

// Margins around the base picture of the flat overlay picture: left and right, top and bottom.
export const FLAT_MARGIN_X = 26;
export const FLAT_MARGIN_Y = 17;

// A GET query is read into 1023 characters and at most 100 pairs; longer requests go by POST.
export const GET_MAX_LENGTH = 1023;
export const GET_MAX_PAIRS = 100;

// Zoom range and centre range of the world map program.
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 20;

// Longitude into -180 … 180 (180 stays 180, -180 stays -180).
export function wrapLon(lon) {
    if (lon >= -180 && lon <= 180) return lon;
    const w = ((((lon + 180) % 360) + 360) % 360) - 180;
    return w === -180 && lon > 0 ? 180 : w;
}

export function clamp(v, lo, hi) {
    return Math.min(hi, Math.max(lo, v));
}

// Degrees rounded to four decimals: far finer than a pixel of any picture here, short in a URL.
export function roundDeg(v) {
    return Math.round(v * 1e4) / 1e4 + 0; // + 0 turns -0 into 0
}

// An offset x whose truncation toward zero is the integer k, as far from the interval's ends as
// possible: trunc(k + 0.5) = k for k > 0, trunc(k - 0.5) = k for k < 0.
export function aimOffset(k) {
    return k > 0 ? k + 0.5 : k < 0 ? k - 0.5 : 0;
}

// Flat overlay picture: pixel (x, y) of the answer to a position, or null in the margins.
// mapWidth and mapHeight are the base picture's size (the answer is 52 and 34 pixels larger).
export function flatPixelToLonLat(mapWidth, mapHeight, x, y) {
    const mx = Math.floor(x) - FLAT_MARGIN_X;
    const my = Math.floor(y) - FLAT_MARGIN_Y;
    if (mx < 0 || my < 0 || mx >= mapWidth || my >= mapHeight) return null;
    return {
        lon: roundDeg(((mx + 0.5) * 360) / mapWidth - 180),
        lat: roundDeg(90 - ((my + 0.5) * 180) / mapHeight),
    };
}

// Flat overlay picture: where the program draws a position (its own truncating placement,
// clamped to the map area).
export function flatLonLatToPixel(mapWidth, mapHeight, lon, lat) {
    const x = clamp(Math.trunc((lon + 180) * (mapWidth / 360)), 0, mapWidth);
    const y = clamp(Math.trunc((90 - lat) * (mapHeight / 180)), 0, mapHeight);
    return { x: x + FLAT_MARGIN_X, y: y + FLAT_MARGIN_Y };
}

// Orthographic offsets (x east, y north, pixels) of a position on a globe of the given radius
// and centre, and whether it lies on the near side.
export function orthoOffsets(globe, lon, lat) {
    let delta = (lon - globe.centerlon) * RAD;
    if (delta < -Math.PI) delta += 2 * Math.PI;
    else if (delta > Math.PI) delta -= 2 * Math.PI;
    const phi = lat * RAD;
    const phi0 = globe.centerlat * RAD;
    const cosL = Math.cos(delta) * Math.cos(phi);
    return {
        x: Math.sin(delta) * Math.cos(phi) * globe.radius,
        y: (Math.cos(phi0) * Math.sin(phi) - Math.sin(phi0) * cosL) * globe.radius,
        near: Math.sin(phi0) * Math.sin(phi) + Math.cos(phi0) * cosL >= 0,
    };
}

// Globe picture: where the program draws a position; near is false on the hidden side.
export function globeLonLatToPixel(globe, lon, lat) {
    const o = orthoOffsets(globe, lon, lat);
    return {
        x: Math.trunc(o.x) + Math.trunc(globe.width / 2),
        y: Math.trunc(globe.height / 2) - Math.trunc(o.y),
        near: o.near,
    };
}

// Globe picture: pixel (x, y) to a position, or null off the globe's disc.
export function globePixelToLonLat(globe, x, y) {
    const ox = aimOffset(Math.floor(x) - Math.trunc(globe.width / 2));
    const oy = aimOffset(Math.trunc(globe.height / 2) - Math.floor(y));
    const rho = Math.hypot(ox, oy);
    if (rho > globe.radius) return null;
    const phi0 = globe.centerlat * RAD;
    if (rho === 0) return { lon: roundDeg(globe.centerlon), lat: roundDeg(globe.centerlat) };
    const sinC = rho / globe.radius;
    const cosC = Math.sqrt(Math.max(0, 1 - sinC * sinC));
    const lat = Math.asin(cosC * Math.sin(phi0) + (oy * sinC * Math.cos(phi0)) / rho);
    const lon =
        globe.centerlon * RAD +
        Math.atan2(ox * sinC, rho * cosC * Math.cos(phi0) - oy * sinC * Math.sin(phi0));
    return { lon: roundDeg(wrapLon(lon / RAD)), lat: roundDeg(lat / RAD) };
}

// Polar stereographic picture: where the program draws a position. The north pole lies at the
// centre when centerlat is 0 or more (longitude 0 pointing down), else the south pole (longitude 0
// pointing up); centerlon plays no part. The arithmetic is the program's, step for step, so the
// truncation falls on the same side. inside is false off the picture and at the opposite pole,
// which has no finite place (the program leaves such marks out).
export function polarLonLatToPixel(pic, lon, lat) {
    const r2 = pic.radius / 2.0;
    const phi = lat * RAD;
    const lambda = lon * RAD;
    let ox;
    let oy;
    if (pic.centerlat >= 0) {
        const rho = (r2 * Math.cos(phi) * (1.0 + Math.sin(Math.PI / 2))) / (1.0 + Math.sin(phi));
        ox = rho * Math.sin(lambda);
        oy = -rho * Math.cos(lambda);
    } else {
        const rho = (r2 * Math.cos(phi) * (1.0 - Math.sin(-Math.PI / 2))) / (1.0 - Math.sin(phi));
        ox = rho * Math.sin(lambda);
        oy = rho * Math.cos(lambda);
    }
    const x = Math.trunc(ox) + Math.trunc(pic.width / 2);
    const y = Math.trunc(pic.height / 2) - Math.trunc(oy);
    const inside =
        Number.isFinite(x) &&
        Number.isFinite(y) &&
        x >= 0 &&
        y >= 0 &&
        x < pic.width &&
        y < pic.height;
    return { x, y, inside };
}

// Polar stereographic picture: pixel (x, y) to a position. The distance from the centre is
// radius × tan(45° − latitude / 2) around the north pole and radius × tan(45° + latitude / 2)
// around the south pole; every pixel of the picture shows a place.
export function polarPixelToLonLat(pic, x, y) {
    const ox = aimOffset(Math.floor(x) - Math.trunc(pic.width / 2));
    const oy = aimOffset(Math.trunc(pic.height / 2) - Math.floor(y));
    const north = pic.centerlat >= 0;
    const rho = Math.hypot(ox, oy);
    if (rho === 0) return { lon: 0, lat: north ? 90 : -90 };
    const c = 2 * Math.atan(rho / pic.radius);
    const lat = north ? Math.PI / 2 - c : c - Math.PI / 2;
    const lon = north ? Math.atan2(ox, -oy) : Math.atan2(ox, oy);
    return { lon: roundDeg(lon / RAD), lat: roundDeg(lat / RAD) };
}

// Whether a rectangle from a to b runs east from a the shorter way round (at most 180°), which is
// how a drag on a polar picture, where left is not west, is read.
export function eastwardShorter(a, b) {
    return (((b.lon - a.lon) % 360) + 360) % 360 <= 180;
}

// A selection rectangle from the two corners of a drag; aWest tells whether a gives the west edge
// (on the flat picture and the globe the corner drawn further left). A rectangle whose west edge
// lies east of its east edge crosses the 180° meridian, which is how the programs take one.
export function rectFromCorners(a, b, aWest) {
    const [w, e] = aWest ? [a, b] : [b, a];
    return {
        west: w.lon,
        east: e.lon,
        north: Math.max(a.lat, b.lat),
        south: Math.min(a.lat, b.lat),
    };
}

// Whether a rectangle crosses the 180° meridian.
export function crosses180(r) {
    return r.east < r.west;
}

function encode(text) {
    // Commas separate the numbers of a mark; they are safe in a query and keep it readable.
    return encodeURIComponent(text).replace(/%2C/gi, ',');
}

// The request for a program with the pairs [name, value] in order: a GET URL while the query
// fits what the programs read from a query, else a form POST. The content type is given without
// a charset, since the programs read only exactly "application/x-www-form-urlencoded".
export function buildRequest(program, pairs) {
    const body = pairs.map(([k, v]) => `${encode(k)}=${encode(String(v))}`).join('&');
    const url = `/cgi-bin/${program}`;
    if (body.length <= GET_MAX_LENGTH && pairs.length <= GET_MAX_PAIRS) {
        return { method: 'GET', url: `${url}?${body}`, body: null };
    }
    return { method: 'POST', url, body };
}

// The marks of a selection as request pairs; rectangles as west,north,east,south.
export function markPairs(selections, granules) {
    const pairs = [];
    for (const s of selections) {
        if (s.kind === 'point') pairs.push(['spoint', `${s.lon},${s.lat}`]);
        else pairs.push(['srect', `${s.west},${s.north},${s.east},${s.south}`]);
    }
    for (const g of granules) pairs.push(['gmark', `${g.lon},${g.lat}`]);
    return pairs;
}

// The world map program's scale in pixels for a picture (globe radius, or 180° of longitude on
// the flat map), as that program computes it.
export function worldRadius(proj, width, height, zoom) {
    let r;
    if (proj === 'ortho') r = (height < width ? Math.trunc(height / 2) : Math.trunc(width / 2)) - 1;
    else r = 2 * height < width ? height - 1 : Math.trunc(width / 2) - 1;
    return r * zoom;
}

// The world map's new centre after the picture was dragged by (dx, dy) pixels: the map follows
// the pointer. The programs take whole degrees.
export function dragCentre(view, dx, dy) {
    const r = worldRadius(view.proj, view.width, view.height, view.zoom);
    if (r <= 0) return { clat: view.clat, clon: view.clon };
    const degPerPixel = view.proj === 'ortho' ? 1 / (r * RAD) : 180 / r;
    return {
        clat: Math.round(clamp(view.clat + dy * degPerPixel, -90, 90)),
        clon: Math.round(wrapLon(view.clon - dx * degPerPixel)),
    };
}

// A geographic position as text: "12.5° E, 40.25° S".
export function formatLonLat(lon, lat) {
    const ew = lon < 0 ? 'W' : 'E';
    const ns = lat < 0 ? 'S' : 'N';
    return `${Math.abs(lon)}° ${ew}, ${Math.abs(lat)}° ${ns}`;
}

// Picture positions and geographic positions for the pictures of the page (the world map, the
// flat picture, the globe and the two polar views), the world map's gestures, the outlines the
// page draws, and the requests that draw the pictures. Pure functions without the page, so they
// can be checked outside a browser.
//
// The overlay programs place marks by truncating a projected offset toward zero, so a click is
// turned into a position that the program's own placement brings back to the clicked pixel:
// aimOffset picks the middle of the interval that truncates to the wanted offset. The world map
// program draws no marks; there a click is the middle of its pixel, by that program's inverse
// projection, and what the page draws over the map follows its forward one.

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

// Polar stereographic picture: the projected offsets (x east, y north, pixels, not truncated) of
// a position. The north pole lies at the centre when centerlat is 0 or more (longitude 0 pointing
// down), else the south pole (longitude 0 pointing up); centerlon plays no part. The arithmetic
// is the program's, step for step, so the truncation falls on the same side.
export function polarOffsets(pic, lon, lat) {
    const r2 = pic.radius / 2.0;
    const phi = lat * RAD;
    const lambda = lon * RAD;
    if (pic.centerlat >= 0) {
        const rho = (r2 * Math.cos(phi) * (1.0 + Math.sin(Math.PI / 2))) / (1.0 + Math.sin(phi));
        return { x: rho * Math.sin(lambda), y: -rho * Math.cos(lambda) };
    }
    const rho = (r2 * Math.cos(phi) * (1.0 - Math.sin(-Math.PI / 2))) / (1.0 - Math.sin(phi));
    return { x: rho * Math.sin(lambda), y: rho * Math.cos(lambda) };
}

// Polar stereographic picture: where the program draws a position. inside is false off the
// picture and at the opposite pole, which has no finite place (the program leaves such marks
// out).
export function polarLonLatToPixel(pic, lon, lat) {
    const o = polarOffsets(pic, lon, lat);
    const x = Math.trunc(o.x) + Math.trunc(pic.width / 2);
    const y = Math.trunc(pic.height / 2) - Math.trunc(o.y);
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

// The fetch options of a request of buildRequest, cancelled by signal.
export function requestInit(req, signal) {
    const init = { method: req.method, signal, cache: 'no-store' };
    if (req.body !== null) {
        init.body = req.body;
        init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
    }
    return init;
}

// The marks of a selection as request pairs; rectangles as west,north,east,south.
export function markPairs(selections) {
    return selections.map((s) =>
        s.kind === 'point'
            ? ['spoint', `${s.lon},${s.lat}`]
            : ['srect', `${s.west},${s.north},${s.east},${s.south}`],
    );
}

// The world map program's scale in pixels for a picture (globe radius, or 180° of longitude on
// the flat map), as that program computes it.
export function worldRadius(proj, width, height, zoom) {
    let r;
    if (proj === 'ortho') r = (height < width ? Math.trunc(height / 2) : Math.trunc(width / 2)) - 1;
    else r = 2 * height < width ? height - 1 : Math.trunc(width / 2) - 1;
    return r * zoom;
}

// The world map's scale near its centre in pixels per degree: what a drag or a one-degree step of
// the centre moves the picture by.
export function worldPixelsPerDegree(view) {
    const r = worldRadius(view.proj, view.width, view.height, view.zoom);
    return view.proj === 'ortho' ? r * RAD : r / 180;
}

// The centre, not yet in whole degrees, after the picture moved by (dx, dy) pixels.
function panCentre(view, dx, dy) {
    const ppd = worldPixelsPerDegree(view);
    if (!(ppd > 0)) return { clat: view.clat, clon: view.clon };
    return { clat: clamp(view.clat + dy / ppd, -90, 90), clon: view.clon - dx / ppd };
}

// The world map program's sine table: the sines of 0° to 360° in steps of 0.02°, filled on first
// use. Its forward projection takes sines from it, so marks drawn by the page over that program's
// picture use it too, to land on the pixel the program draws the same place at.
let sintab = null;
const TWO_PI = 6.283185307179586;

export function isin(arg) {
    if (!sintab) {
        sintab = new Float64Array(18001);
        for (let i = 0; i <= 18000; i++) sintab[i] = Math.sin((i * 0.017453292519943295) / 50);
    }
    let a = arg;
    if (a < 0) a += TWO_PI;
    else if (a > TWO_PI) a -= TWO_PI;
    const i = Math.trunc(a * 57.29577951308232 * 50 + 0.5);
    return sintab[clamp(i, 0, 18000)];
}

export function icos(arg) {
    return isin(1.5707963267948966 - arg);
}

// World map picture: where the program draws a position, in picture pixels (not truncated);
// near is false on the far side of the globe.
export function worldLonLatToPixel(view, lon, lat) {
    const r = worldRadius(view.proj, view.width, view.height, view.zoom);
    const cx = Math.trunc(view.width / 2);
    const cy = Math.trunc(view.height / 2);
    const c0 = view.clat * 0.017453292519943295;
    let delta = lon * RAD - view.clon * 0.017453292519943295;
    if (view.proj !== 'ortho') {
        if (delta > Math.PI) delta -= TWO_PI;
        else if (delta < -Math.PI) delta += TWO_PI;
        const x = delta * r * 0.3183098861837907;
        const y = (lat * RAD - c0) * r * 0.3183098861837907;
        return { x: cx + x, y: cy - y, near: true };
    }
    if (delta < -Math.PI) delta += TWO_PI;
    else if (delta > Math.PI) delta -= TWO_PI;
    const phi = lat * RAD;
    const sinPhi = isin(phi);
    const cosPhi = icos(phi);
    const cosL = icos(delta) * cosPhi;
    const sin0 = isin(c0);
    const cos0 = icos(c0);
    const x = isin(delta) * cosPhi * r;
    const y = (cos0 * sinPhi - sin0 * cosL) * r;
    return { x: cx + x, y: cy - y, near: sin0 * sinPhi + cos0 * cosL >= 0 };
}

// World map picture: picture position (x, y), not truncated, to a position in degrees (not
// rounded), or null off the globe or off the map, by the program's own inverse projection.
function worldPointAt(view, px, py) {
    const r = worldRadius(view.proj, view.width, view.height, view.zoom);
    const x = px - Math.trunc(view.width / 2);
    const y = Math.trunc(view.height / 2) - py;
    const c0 = view.clat * RAD;
    const l0 = view.clon * RAD;
    let lat;
    let lon;
    if (view.proj !== 'ortho') {
        lat = y / (r * 0.3183098861837907) + c0;
        if (lat > Math.PI / 2 || lat < -Math.PI / 2) return null;
        lon = x / (r * 0.3183098861837907);
        if (lon > Math.PI || lon < -Math.PI) return null;
        lon += l0;
    } else {
        const rho = Math.hypot(x, y);
        if (rho > r) return null;
        if (rho === 0) return { lon: view.clon, lat: view.clat };
        // The program keeps the centre off the pole, where the formula divides by zero.
        const phi0 =
            Math.abs(c0) < 1.562069680534925 ? c0 : Math.sign(c0 || -1) * 1.5707963167948966;
        const sinZ = rho / r;
        const cosZ = Math.sqrt(1 - sinZ * sinZ);
        const s = cosZ * Math.sin(phi0) + (y * sinZ * Math.cos(phi0)) / rho;
        lat = Math.asin(s);
        const con = cosZ - Math.sin(phi0) * s;
        lon = Math.atan2(x * sinZ * Math.cos(phi0), con * rho) + l0;
    }
    if (lon < -Math.PI) lon += TWO_PI;
    else if (lon > Math.PI) lon -= TWO_PI;
    return { lon: lon / RAD, lat: lat / RAD };
}

// World map picture: the position shown at pixel (x, y), taken at the pixel's middle, in degrees
// rounded as every selection is; null off the globe or the map.
export function worldPixelToLonLat(view, x, y) {
    const p = worldPointAt(view, Math.floor(x) + 0.5, Math.floor(y) + 0.5);
    return p && { lon: roundDeg(wrapLon(p.lon)), lat: roundDeg(p.lat) };
}

// The view, its centre not yet in whole degrees, after zooming to `zoom` about picture position
// (px, py) and then moving the picture by (dx, dy) pixels: the place under (px, py) stays under
// the pointer (or the fingers), as far as the map can show it there. Off the map the zoom is
// about the centre.
export function gestureView(view, px, py, zoom, dx = 0, dy = 0) {
    const to = { ...view, zoom: clamp(zoom, ZOOM_MIN, ZOOM_MAX) };
    const place = worldPointAt(view, px, py);
    if (place) {
        // The centre that puts `place` at (px, py) in the new view: exact on the flat map; on the
        // globe a few steps of correcting the centre by the error converge to it.
        for (let i = 0; i < 8; i++) {
            const seen = worldPointAt(to, px, py);
            if (!seen) break;
            let dlon = place.lon - seen.lon;
            if (dlon > 180) dlon -= 360;
            else if (dlon < -180) dlon += 360;
            to.clon = wrapLon(to.clon + dlon);
            to.clat = clamp(to.clat + place.lat - seen.lat, -90, 90);
        }
    }
    const c = panCentre(to, dx, dy);
    return { ...to, clat: c.clat, clon: wrapLon(c.clon) };
}

// The same view as it is asked for: the centre to four decimals (far below a pixel at any zoom,
// so panning never snaps), the zoom to two.
export function settledView(view) {
    return {
        ...view,
        clat: roundDeg(view.clat),
        clon: roundDeg(wrapLon(view.clon)),
        zoom: Math.round(clamp(view.zoom, ZOOM_MIN, ZOOM_MAX) * 100) / 100,
    };
}

// How the picture of view `from` is moved and scaled to stand in for view `to` until that one is
// drawn: picture position p goes to p × scale + (x, y). Exact on the flat map; on the globe it is
// the change near the centre, which is what the eye follows.
export function worldPreview(from, to) {
    const scale = to.zoom / from.zoom;
    const ppd = worldPixelsPerDegree(to);
    let dlon = from.clon - to.clon;
    if (dlon > 180) dlon -= 360;
    else if (dlon < -180) dlon += 360;
    const cx = Math.trunc(from.width / 2);
    const cy = Math.trunc(from.height / 2);
    return {
        scale,
        x: cx * (1 - scale) + dlon * ppd,
        y: cy * (1 - scale) + (to.clat - from.clat) * ppd,
    };
}

// The zoom factor of one wheel event, growing with the event's size: a mouse wheel notch (100
// pixels, or three lines) zooms by 1.25, a trackpad's many small events add up to the same.
export function wheelZoomFactor(deltaY, deltaMode) {
    const pixels = deltaMode === 1 ? deltaY * 33 : deltaMode === 2 ? deltaY * 800 : deltaY;
    return Math.exp((-clamp(pixels, -300, 300) * Math.log(1.25)) / 100);
}

// Positions along a selection rectangle's outline (the band of meridians and parallels between
// its edges), eastward from its north-west corner, at most `step` degrees apart.
export function rectOutline(r, step = 2) {
    const span = r.east >= r.west ? r.east - r.west : r.east - r.west + 360;
    const pts = [];
    const n = Math.max(1, Math.ceil(span / step));
    const m = Math.max(1, Math.ceil((r.north - r.south) / step));
    for (let i = 0; i <= n; i++) pts.push([wrapLon(r.west + (span * i) / n), r.north]);
    for (let i = 1; i <= m; i++)
        pts.push([wrapLon(r.west + span), r.north - ((r.north - r.south) * i) / m]);
    for (let i = n - 1; i >= 0; i--) pts.push([wrapLon(r.west + (span * i) / n), r.south]);
    for (let i = m - 1; i >= 0; i--) pts.push([r.west, r.north - ((r.north - r.south) * i) / m]);
    return pts;
}

function toVector([lon, lat]) {
    const l = lon * RAD;
    const p = lat * RAD;
    return [Math.cos(p) * Math.cos(l), Math.cos(p) * Math.sin(l), Math.sin(p)];
}

function toLonLat([x, y, z]) {
    return [Math.atan2(y, x) / RAD, Math.atan2(z, Math.hypot(x, y)) / RAD];
}

// Positions along a closed ring of [lon, lat] vertices whose edges are great-circle arcs (a
// granule footprint), at most about `step` degrees apart, ending at the first vertex again.
export function ringOutline(ring, step = 2) {
    const pts = [];
    for (let i = 0; i < ring.length; i++) {
        const a = toVector(ring[i]);
        const b = toVector(ring[(i + 1) % ring.length]);
        const dot = clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1, 1);
        const angle = Math.acos(dot);
        const n = Math.max(1, Math.ceil(angle / RAD / step));
        const sin = Math.sin(angle);
        for (let k = 0; k < n; k++) {
            const t = k / n;
            if (sin < 1e-12) {
                pts.push(ring[i]);
                break;
            }
            const wa = Math.sin((1 - t) * angle) / sin;
            const wb = Math.sin(t * angle) / sin;
            pts.push(toLonLat([0, 1, 2].map((j) => wa * a[j] + wb * b[j])));
        }
    }
    if (ring.length) pts.push(ring[0]);
    return pts;
}

// The outline of a granule as the search answers it: a box (W, S, E, N) is a band of meridians
// and parallels, any other footprint a ring of great-circle arcs.
export function footprintOutline(granule) {
    const b = granule.box;
    if (b) return rectOutline({ west: b[0], south: b[1], east: b[2], north: b[3] });
    return ringOutline(granule.footprint);
}

// How the page draws over a picture: a projection of one of two kinds.
// - flat: xy(lon, lat) places a position by a linear map of the longitude, not wrapped, so a
//   line that runs on past 180° runs on off the map; `period` is 360° in pixels, and copies of
//   a drawing shifted by whole periods, clipped to the map (`clip`, {x, y, width, height}),
//   show every piece of it.
// - sphere: place(lon, lat) gives {x, y, near} with near false where the picture does not show
//   the place (the far side of a globe, beyond `limit` on a polar view); `rim` is the circle
//   ({cx, cy, r}) that bounds what is shown, `hidden` the unit vector of the one place that lies
//   wholly out of sight (the globe's far centre, the opposite pole).
// `step` is the spacing in degrees at which curves are sampled to look smooth at its scale.

// Degrees between samples for a picture of so many pixels per degree: some 4 pixels apart.
function sampleStep(pixelsPerDegree) {
    return clamp(4 / pixelsPerDegree, 0.02, 2);
}

// The flat overlay picture with its base picture of mapWidth x mapHeight inside the margins.
export function flatPictureProjection(mapWidth, mapHeight) {
    return {
        kind: 'flat',
        xy: (lon, lat) => ({
            x: FLAT_MARGIN_X + ((lon + 180) * mapWidth) / 360,
            y: FLAT_MARGIN_Y + ((90 - lat) * mapHeight) / 180,
        }),
        period: mapWidth,
        clip: { x: FLAT_MARGIN_X, y: FLAT_MARGIN_Y, width: mapWidth, height: mapHeight },
        step: sampleStep(mapWidth / 360),
    };
}

// A globe of radius r pixels in the middle of a picture of width x height, showing the centre
// (clon, clat); offsets(lon, lat) gives its projected offsets {x east, y north, near}.
function globeProjection(width, height, r, clon, clat, offsets) {
    const cx = Math.trunc(width / 2);
    const cy = Math.trunc(height / 2);
    return {
        kind: 'sphere',
        place(lon, lat) {
            const o = offsets(lon, lat);
            return { x: cx + o.x, y: cy - o.y, near: o.near };
        },
        rim: { cx, cy, r },
        hidden: toVector([clon + 180, -clat]),
        clip: { x: 0, y: 0, width, height },
        step: sampleStep(r * RAD),
    };
}

// The globe and polar pictures of the selection, by pics.json's geometry.
export function overlayProjection(pic) {
    const cx = Math.trunc(pic.width / 2);
    const cy = Math.trunc(pic.height / 2);
    if (pic.projection !== 'stereo')
        return globeProjection(
            pic.width,
            pic.height,
            pic.radius,
            pic.centerlon,
            pic.centerlat,
            (lon, lat) => orthoOffsets(pic, lon, lat),
        );
    // Nothing is drawn beyond the latitude at twice the distance of the picture's corners, so
    // that the places near the opposite pole, which run off toward infinity, stay out.
    const north = pic.centerlat >= 0;
    const far = 2 * Math.hypot(cx, cy);
    const limit = (90 - (2 * Math.atan(far / pic.radius)) / RAD) * (north ? 1 : -1);
    return {
        kind: 'sphere',
        place(lon, lat) {
            // The opposite pole itself has no place; a hair from it keeps its direction.
            const l = north ? Math.max(lat, -89.999) : Math.min(lat, 89.999);
            const o = polarOffsets(pic, lon, l);
            return { x: cx + o.x, y: cy - o.y, near: north ? lat >= limit : lat <= limit };
        },
        rim: { cx, cy, r: far },
        hidden: [0, 0, north ? -1 : 1],
        clip: { x: 0, y: 0, width: pic.width, height: pic.height },
        // The scale at the latitude halfway out to the picture's edge.
        step: sampleStep((pic.radius * RAD) / 1.5),
    };
}

// The world map as the page draws over it, placed by the program's own projection.
export function worldProjection(view) {
    const r = worldRadius(view.proj, view.width, view.height, view.zoom);
    const cx = Math.trunc(view.width / 2);
    const cy = Math.trunc(view.height / 2);
    if (view.proj === 'ortho')
        return globeProjection(view.width, view.height, r, view.clon, view.clat, (lon, lat) => {
            const p = worldLonLatToPixel(view, lon, lat);
            return { x: p.x - cx, y: cy - p.y, near: p.near };
        });
    const k = r / 180;
    const top = Math.max(0, cy - (90 - view.clat) * k);
    const bottom = Math.min(view.height, cy + (90 + view.clat) * k);
    const left = Math.max(0, cx - r);
    return {
        kind: 'flat',
        xy: (lon, lat) => ({ x: cx + (lon - view.clon) * k, y: cy - (lat - view.clat) * k }),
        period: 2 * r,
        clip: {
            x: left,
            y: top,
            width: Math.min(view.width, cx + r) - left,
            height: bottom - top,
        },
        step: sampleStep(k),
    };
}

function slerp(a, b, t) {
    const v = [0, 1, 2].map((j) => a[j] + (b[j] - a[j]) * t);
    const n = Math.hypot(...v);
    return v.map((c) => c / n);
}

// A path of positions with longitudes made continuous: each differs from the one before by at
// most 180°, so a path across 180° runs on past it. A pole, where the longitude means nothing, is
// drawn on a flat map as its edge from the longitude it is reached at to the one it is left at.
function unwrapped(points) {
    const atPole = (p) => p && Math.abs(p[1]) > 90 - 1e-9;
    const spread = [];
    points.forEach(([lon, lat], i) => {
        if (!atPole([lon, lat])) {
            spread.push([lon, lat]);
            return;
        }
        // Along a parallel at the pole (a band's edge) the longitudes are its own.
        const before = atPole(points[i - 1]) ? null : points[i - 1];
        const next = atPole(points[i + 1]) ? null : points[i + 1];
        spread.push([before ? before[0] : lon, lat]);
        if (next) spread.push([next[0], lat]);
    });
    const out = [];
    let last = null;
    for (const [lon, lat] of spread) {
        let l = lon;
        if (last !== null) l = last + ((((lon - last + 180) % 360) + 360) % 360) - 180;
        out.push([l, lat]);
        last = l;
    }
    return out;
}

// Copies of flat picture lines shifted by whole periods, those that reach the clip's columns.
function periodicCopies(lines, proj) {
    const out = [];
    if (!lines.length) return out;
    const xs = lines.flat().map(([x]) => x);
    const lo = Math.min(...xs);
    const hi = Math.max(...xs);
    const { x, width } = proj.clip;
    for (let k = Math.ceil((x - hi) / proj.period); lo + k * proj.period <= x + width; k++) {
        const dx = k * proj.period;
        out.push(...lines.map((line) => line.map(([px, py]) => [px + dx, py])));
    }
    return out;
}

// Picture lines of paths of [lon, lat] positions sampled finely enough to be drawn as straight
// pieces. On a flat picture a path across 180° is drawn on both sides; on a sphere it is cut
// where it leaves the part shown, at the place it crosses out of it.
export function outlineLines(paths, proj) {
    if (proj.kind === 'flat') return periodicCopies(flatLines(paths, proj), proj);
    return sphereLines(paths, proj);
}

// On a flat picture, one copy of the lines, running on past 180° where they cross it.
function flatLines(paths, proj) {
    return paths
        .filter((path) => path.length > 1)
        .map((path) =>
            unwrapped(path).map(([lon, lat]) => {
                const p = proj.xy(lon, lat);
                return [p.x, p.y];
            }),
        );
}

function sphereLines(paths, proj) {
    const lines = [];
    for (const path of paths) {
        let line = [];
        let last = null; // {v, p} of the previous sample
        for (const pos of path) {
            const v = toVector(pos);
            const p = proj.place(pos[0], pos[1]);
            if (last && last.p.near !== p.near) {
                // Where the step crosses out of sight, by halving it.
                let [a, b] = last.p.near ? [last.v, v] : [v, last.v];
                for (let i = 0; i < 30; i++) {
                    const m = slerp(a, b, 0.5);
                    const [mlon, mlat] = toLonLat(m);
                    if (proj.place(mlon, mlat).near) a = m;
                    else b = m;
                }
                const [elon, elat] = toLonLat(a);
                const e = proj.place(elon, elat);
                line.push([e.x, e.y]);
                if (!p.near) {
                    if (line.length > 1) lines.push(line);
                    line = [];
                }
            }
            if (p.near) line.push([p.x, p.y]);
            last = { v, p };
        }
        if (line.length > 1) lines.push(line);
    }
    return lines;
}

// The paths of a selection rectangle's outline: its band of meridians and parallels, or, when it
// goes all the way round, its two parallels alone (no parallel at a pole).
export function rectPaths(r, step = 2) {
    if (!(r.east - r.west >= 360)) return [rectOutline(r, step)];
    const n = Math.ceil(360 / step);
    const parallel = (lat) =>
        Array.from({ length: n + 1 }, (_, i) => [r.west + (360 * i) / n, lat]);
    return [r.north, r.south].filter((lat) => Math.abs(lat) < 90).map(parallel);
}

// Whether unit vector p lies inside the convex spherical polygon of the unit vectors corners
// (smaller than a hemisphere): on the same side of every edge's great circle as the corners'
// middle.
function insideConvex(corners, p) {
    const mid = [0, 1, 2].map((j) => corners.reduce((sum, c) => sum + c[j], 0));
    return corners.every((a, i) => {
        const b = corners[(i + 1) % corners.length];
        const n = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
        const side = (v) => n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
        return side(p) * side(mid) > 0;
    });
}

function circleRing({ cx, cy, r }) {
    return Array.from({ length: 96 }, (_, i) => {
        const a = (i * 2 * Math.PI) / 96;
        return [cx + r * Math.cos(a), cy + r * Math.sin(a)];
    });
}

// The picture rings that fill a convex spherical polygon (a trixel: corners [lon, lat], edges
// great-circle arcs), to be filled together by the even-odd rule. On a flat picture a polygon
// around a pole is closed along the pole's edge of the map, and drawn on both sides of 180°; on
// a sphere the part out of sight is laid onto the rim, and a polygon around the hidden place is
// the rest of the disc.
export function areaRings(corners, proj) {
    const step = Math.min(proj.step * 4, 2);
    // Begun at a corner off the poles, so that a pole (a corner of the trixels about it) is met
    // between the corners it joins.
    const first = Math.max(0, corners.findIndex(([, lat]) => Math.abs(lat) < 90 - 1e-9));
    const ring = ringOutline([...corners.slice(first), ...corners.slice(0, first)], step);
    const vectors = corners.map(toVector);
    if (proj.kind === 'flat') {
        const path = unwrapped(ring);
        const drift = path.at(-1)[0] - path[0][0];
        if (Math.abs(drift) > 180) {
            const pole = insideConvex(vectors, [0, 0, 1]) ? 90 : -90;
            path.push([path.at(-1)[0], pole], [path[0][0], pole]);
        }
        const line = path.map(([lon, lat]) => {
            const p = proj.xy(lon, lat);
            return [p.x, p.y];
        });
        return periodicCopies([line], proj);
    }
    const { cx, cy, r } = proj.rim;
    const rings = [
        ring.map(([lon, lat]) => {
            const p = proj.place(lon, lat);
            if (p.near) return [p.x, p.y];
            const d = Math.hypot(p.x - cx, p.y - cy) || 1;
            return [cx + ((p.x - cx) * r) / d, cy + ((p.y - cy) * r) / d];
        }),
    ];
    if (insideConvex(vectors, proj.hidden)) rings.push(circleRing(proj.rim));
    return rings;
}

// The paths of a granule's footprint as the search answers it, sampled `step` degrees apart: a
// box (W, S, E, N) is a band of meridians and parallels, any other footprint a ring of
// great-circle arcs.
export function footprintPaths(granule, step = 2) {
    const b = granule.box;
    if (b) return rectPaths({ west: b[0], south: b[1], east: b[2], north: b[3] }, step);
    return [ringOutline(granule.footprint, step)];
}

// The extent in pixels of picture lines: the larger of their width and height.
function linesExtent(lines) {
    const pts = lines.flat();
    if (!pts.length) return 0;
    const xs = pts.map(([x]) => x);
    const ys = pts.map(([, y]) => y);
    return Math.max(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys));
}

// A footprint drawn smaller than this many pixels across is marked at its centre as well.
export const FOOTPRINT_MIN_PIXELS = 6;

// Where a picture shows a position, or null: on a flat picture inside the map, wrapped.
function placeOf(proj, lon, lat) {
    if (proj.kind === 'sphere') {
        const p = proj.place(lon, lat);
        return p.near ? { x: p.x, y: p.y } : null;
    }
    const p = proj.xy(lon, lat);
    const k = Math.floor((p.x - proj.clip.x) / proj.period);
    return { x: p.x - k * proj.period, y: p.y };
}

// The coverage's colour scale: a sequential, colour-blind-safe run from pale yellow to dark red,
// over classes of counts that grow by equal factors from 1 to the largest count, so that sparse
// and dense trixels both tell apart. Gives [{from, to, colour}], the lowest class first.
export const COVERAGE_COLOURS = ['#ffffb2', '#fed976', '#feb24c', '#fd8d3c', '#f03b20', '#bd0026'];
export function coverageClasses(maxCount) {
    const n = COVERAGE_COLOURS.length;
    const bounds = [0];
    for (let i = 1; i <= n; i++) {
        const b = Math.round(Math.max(1, maxCount) ** (i / n));
        if (b > bounds.at(-1)) bounds.push(b);
    }
    // With few distinct counts the classes take the darker colours' spread from the light end.
    const step = (n - 1) / Math.max(1, bounds.length - 2);
    return bounds.slice(1).map((to, i) => ({
        from: bounds[i] + 1,
        to,
        colour: COVERAGE_COLOURS[Math.round(i * step)],
    }));
}

export function coverageColour(count, classes) {
    return (classes.find((c) => count <= c.to) || classes.at(-1)).colour;
}

// The coverage level for a picture of so many pixels per degree: trixels some 24 pixels across
// (a level-0 trixel's side is about 63°, each level halves it), within the levels asked for.
export const COVERAGE_LEVEL_MIN = 1;
export const COVERAGE_LEVEL_MAX = 6;
export function coverageLevel(pixelsPerDegree) {
    const level = Math.round(Math.log2((63.4 * pixelsPerDegree) / 24));
    if (!Number.isFinite(level)) return COVERAGE_LEVEL_MIN;
    return clamp(level, COVERAGE_LEVEL_MIN, COVERAGE_LEVEL_MAX);
}

// The layers an overlay draws over a picture of projection proj, bottom first: the coverage
// ({trixels} of the search's answer, or null), the listed granules' footprints (as the search
// answers them; one too small to see is marked at its centre too), the selection rectangles and
// points the page draws itself, and a highlighted outline ([lon, lat] positions, or null).
export function overlayLayers(proj, drawn) {
    const { coverage = null, granules = [], rects = [], points = [], highlighted = null } = drawn;
    const layers = [];
    const clip = proj.clip;
    if (coverage && coverage.trixels.length) {
        const classes = coverageClasses(Math.max(...coverage.trixels.map((t) => t.count)));
        layers.push({
            className: 'coverage',
            clip,
            areas: coverage.trixels.map((t) => ({
                rings: areaRings(t.corners, proj),
                fill: coverageColour(t.count, classes),
            })),
        });
    }
    const lines = [];
    const marks = [];
    for (const g of granules) {
        const paths = footprintPaths(g, proj.step);
        const own = proj.kind === 'flat' ? flatLines(paths, proj) : sphereLines(paths, proj);
        lines.push(...(proj.kind === 'flat' ? periodicCopies(own, proj) : own));
        if (linesExtent(own) < FOOTPRINT_MIN_PIXELS) {
            const c = placeOf(proj, g.center[0], g.center[1]);
            if (c) marks.push(c);
        }
    }
    layers.push({ className: 'granule', clip, lines, marks });
    layers.push({
        className: 'selection',
        clip,
        lines: outlineLines(rects.flatMap((r) => rectPaths(r, proj.step)), proj),
        points: points.map((p) => placeOf(proj, p.lon, p.lat)).filter(Boolean),
    });
    if (highlighted)
        layers.push({ className: 'footprint', clip, lines: outlineLines([highlighted], proj) });
    return layers;
}

// A geographic position as text: "12.5° E, 40.25° S".
export function formatLonLat(lon, lat) {
    const ew = lon < 0 ? 'W' : 'E';
    const ns = lat < 0 ? 'S' : 'N';
    return `${Math.abs(lon)}° ${ew}, ${Math.abs(lat)}° ${ns}`;
}

// A footprint as GIS clients read it. They take every edge of a polygon as a straight line in
// longitude and latitude, a polygon as lying within -180 … 180, and a polygon's longitudes as
// not wrapping; the search's footprints are rings of great-circle arcs (the smaller region they
// bound, which may cross 180° or hold a pole) or boxes of meridians and parallels. So a ring is
// densified until every straight piece stays within EXPORT_TOLERANCE degrees of arc of the great
// circle it stands for, cut at 180° into pieces that meet there, and a ring round a pole is
// closed along the pole's parallel from 180° to -180°; a box is cut at 180° and kept as its
// corners, its edges being straight already. Rings are counter-clockwise (holes clockwise), first
// and last position equal, coordinates to six decimals (a tenth of a metre).
export const EXPORT_TOLERANCE = 0.1;

const EXPORT_DECIMALS = 1e6;
const nearPole = (lat) => Math.abs(lat) > 90 - 1e-9;

function cross(a, b) {
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
}

// The farthest, in degrees of arc, that the straight piece from a to b in longitude and latitude
// (the shorter way round; a pole takes the other end's meridian) strays from the great circle of
// unit normal n, looked at a quarter, half and three quarters along.
function straightDeparture(a, b, n) {
    let lonA = a[0];
    let lonB = b[0];
    if (nearPole(a[1])) lonA = lonB;
    else if (nearPole(b[1])) lonB = lonA;
    else lonB = lonA + ((((lonB - lonA + 180) % 360) + 360) % 360) - 180;
    let worst = 0;
    for (const t of [0.25, 0.5, 0.75]) {
        const p = toVector([lonA + t * (lonB - lonA), a[1] + t * (b[1] - a[1])]);
        const off = Math.abs(p[0] * n[0] + p[1] * n[1] + p[2] * n[2]);
        worst = Math.max(worst, Math.asin(Math.min(1, off)) / RAD);
    }
    return worst;
}

// Appends to out the positions from a along the great-circle arc to b (b left out), halving the
// arc until each straight piece stays within tol degrees of it.
function densifyArc(a, b, tol, out, depth = 0) {
    const va = toVector(a);
    const vb = toVector(b);
    const c = cross(va, vb);
    const len = Math.hypot(...c);
    if (depth < 30 && len > 1e-12 && straightDeparture(a, b, c.map((x) => x / len)) > tol) {
        const m = toLonLat([0, 1, 2].map((j) => va[j] + vb[j]));
        densifyArc(a, m, tol, out, depth + 1);
        densifyArc(m, b, tol, out, depth + 1);
        return;
    }
    out.push(a);
}

// The area in steradians of a ring of [lon, lat] positions (open: the closing edge implied) read
// with straight edges in longitude and latitude, positive when it runs counter-clockwise: the
// integral of -sin(lat) along the boundary, exact for straight pieces.
function lonLatArea(ring) {
    let area = 0;
    ring.forEach(([lon1, lat1], i) => {
        const [lon2, lat2] = ring[(i + 1) % ring.length];
        const dl = (lon2 - lon1) * RAD;
        const p1 = lat1 * RAD;
        const p2 = lat2 * RAD;
        area -=
            Math.abs(p2 - p1) < 1e-12
                ? dl * Math.sin(p1)
                : (dl * (Math.cos(p1) - Math.cos(p2))) / (p2 - p1);
    });
    return area;
}

const counterClockwise = (ring) => (lonLatArea(ring) < 0 ? ring.slice().reverse() : ring);

// A simple counter-clockwise ring cut by the meridian x = c (longitudes not wrapped) into the
// rings left of it and right of it, counter-clockwise too. Where the ring crosses the meridian,
// the crossings sorted northward pair up into the stretches of the meridian inside the ring, a
// crossing eastward at the foot of each and one westward at its head; a piece follows the ring
// on its side, and where the ring leaves that side, the meridian to the other end of the stretch.
// A position on the meridian counts as west of it.
function cutAtMeridian(ring, c) {
    const east = (p) => p[0] > c;
    const nodes = [];
    ring.forEach((a, i) => {
        const b = ring[(i + 1) % ring.length];
        nodes.push({ p: a });
        if (east(a) !== east(b)) {
            const t = (c - a[0]) / (b[0] - a[0]);
            nodes.push({ p: [c, a[1] + t * (b[1] - a[1])], eastward: !east(a) });
        }
    });
    nodes.forEach((node, i) => (node.at = i));
    const crossings = nodes.filter((node) => node.eastward !== undefined);
    crossings.sort((u, v) => u.p[1] - v.p[1] || (u.eastward ? -1 : 1));
    for (let i = 0; i + 1 < crossings.length; i += 2) {
        crossings[i].partner = crossings[i + 1];
        crossings[i + 1].partner = crossings[i];
    }
    const pieces = (entering) => {
        const out = [];
        for (const start of crossings) {
            if (start.eastward !== entering || start.used) continue;
            const piece = [];
            let k = start.at;
            for (let guard = 0; guard <= 2 * nodes.length; guard++) {
                const node = nodes[k];
                piece.push(node.p);
                if (node.eastward === entering) {
                    if (node.used) break;
                    node.used = true;
                } else if (node.eastward !== undefined) {
                    if (!node.partner) break;
                    k = node.partner.at;
                    continue;
                }
                k = (k + 1) % nodes.length;
            }
            out.push(withoutRepeats(piece, true));
        }
        return out;
    };
    if (!crossings.length)
        return east(ring[0]) ? { west: [], east: [ring] } : { west: [ring], east: [] };
    return { west: pieces(false), east: pieces(true) };
}

// A counter-clockwise ring (longitudes not wrapped) as rings within -180 … 180: cut at every
// meridian of 180° it runs across, each piece moved by whole turns into range.
function piecesInRange(ring) {
    const xs = ring.map(([x]) => x);
    const lo = Math.min(...xs);
    const hi = Math.max(...xs);
    const c = -180 + 360 * (Math.floor((lo + 180) / 360) + 1);
    if (c < hi) {
        const { west, east } = cutAtMeridian(ring, c);
        return [...west, ...east]
            .filter((piece) => piece.length > 2 && Math.abs(lonLatArea(piece)) > 1e-15)
            .flatMap(piecesInRange);
    }
    const shift = 360 * Math.floor(((lo + hi) / 2 + 180) / 360);
    return [ring.map(([x, y]) => [x - shift, y])];
}

const roundExport = (v) => Math.round(v * EXPORT_DECIMALS) / EXPORT_DECIMALS + 0;

// Positions without a repeat of the one before, nor, when cyclic, a last one repeating the first.
function withoutRepeats(ring, cyclic) {
    const same = (p, q) => p[0] === q[0] && p[1] === q[1];
    const last = ring.length - 1;
    return ring.filter(
        (p, i) => i === 0 || !(same(p, ring[i - 1]) || (cyclic && i === last && same(p, ring[0]))),
    );
}

// A ring closed (its first position repeated) with coordinates to six decimals.
function closedRing(ring) {
    const out = withoutRepeats(
        ring.map(([lon, lat]) => [roundExport(lon), roundExport(lat)]),
        true,
    );
    out.push(out[0].slice());
    return out;
}

// A ring that winds once round a pole (longitudes not wrapped, last = first ± 360°) begun where
// it crosses 180°, moved to run from -180° to 180° (or back), and closed along the pole's
// parallel.
function capRing(path, pole) {
    const drift = path.at(-1)[0] - path[0][0];
    const x0 = path[0][0];
    const turns = (x0 - 180) / 360;
    const c = 180 + 360 * (drift > 0 ? Math.ceil(turns) : Math.floor(turns));
    const open = path.slice(0, -1);
    let i = open.findIndex((p, j) => {
        const q = path[j + 1];
        return p[0] === c || (p[0] - c) * (q[0] - c) < 0;
    });
    if (i < 0) i = 0;
    const [a, b] = [path[i], path[i + 1]];
    const start = a[0] === c ? a : [c, a[1] + ((c - a[0]) / (b[0] - a[0])) * (b[1] - a[1])];
    const turned = [...open.slice(i + 1), ...open.slice(0, i + 1).map(([x, y]) => [x + drift, y])];
    const shift = (drift > 0 ? -180 : 180) - c;
    const ring = [start, ...turned, [start[0] + drift, start[1]]].map(([x, y]) => [x + shift, y]);
    ring.push([ring.at(-1)[0], pole], [ring[0][0], pole]);
    return ring;
}

// The footprint of a granule as the search answers it, as polygons read with straight edges:
// {polygons, bbox}, polygons a list of [outer ring, ...holes] within -180 … 180, bbox [west,
// south, east, north] with west > east when the footprint crosses 180°. A ring round a pole
// reaches ±90 across every longitude; the rare ring whose smaller region holds both poles (it
// winds round neither) is the world with the rest cut out.
export function footprintPolygons(granule, tol = EXPORT_TOLERANCE) {
    if (granule.box) {
        const [w, s, e, n] = granule.box;
        // West and east edges on one meridian: the search writes a box of every longitude so.
        if (w === e) return footprintPolygons({ box: [-180, s, 180, n] }, tol);
        const across = [
            [w, 180],
            [-180, e],
        ].filter(([a, b]) => b > a);
        const spans = w <= e ? [[w, e]] : across;
        const rect = ([a, b]) => [
            [a, s],
            [b, s],
            [b, n],
            [a, n],
        ];
        return { polygons: spans.map((span) => [closedRing(rect(span))]), bbox: [w, s, e, n] };
    }
    const vertices = withoutRepeats(granule.footprint || [], true);
    const first = vertices.findIndex(([, lat]) => !nearPole(lat));
    if (vertices.length < 3 || first < 0) return { polygons: [], bbox: null };
    const ring = [...vertices.slice(first), ...vertices.slice(0, first)];
    const dense = [];
    ring.forEach((a, i) => densifyArc(a, ring[(i + 1) % ring.length], tol, dense));
    dense.push(ring[0]);
    const path = unwrapped(dense);
    // A ring through a pole winds round neither pole: there it turns between two meridians by
    // the angle of its corner, which the shorter step between them gives only when that is under
    // 180°.
    const drift = path.at(-1)[0] - path[0][0];
    if (Math.round(drift / 360) !== 0) {
        const corner = path.findIndex((p, j) => {
            const q = path[j + 1];
            return q && nearPole(p[1]) && p[1] === q[1] && Math.abs(q[0] - p[0] - drift) <= 360;
        });
        if (corner >= 0)
            for (let j = corner + 1; j < path.length; j++)
                path[j] = [path[j][0] - drift, path[j][1]];
    }
    const lats = path.map(([, lat]) => lat);
    let south = Math.min(...lats);
    let north = Math.max(...lats);
    let polygons;
    let bbox;
    if (Math.round((path.at(-1)[0] - path[0][0]) / 360) !== 0) {
        let cap = capRing(path, 90);
        if (Math.abs(lonLatArea(cap)) > 2 * Math.PI) cap = capRing(path, -90);
        if (cap.at(-1)[1] > 0) north = 90;
        else south = -90;
        polygons = piecesInRange(counterClockwise(cap)).map((piece) => [piece]);
        bbox = [-180, south, 180, north];
    } else {
        const area = counterClockwise(path.slice(0, -1));
        const pieces = piecesInRange(area);
        const xs = area.map(([x]) => x);
        const lo = Math.min(...xs);
        const hi = Math.max(...xs);
        const west = lo - 360 * Math.floor((lo + 180) / 360);
        const east = west + hi - lo;
        bbox = hi - lo >= 360 ? [-180, south, 180, north] : [west, south, wrapLon(east), north];
        if (Math.abs(lonLatArea(area)) <= 2 * Math.PI) polygons = pieces.map((piece) => [piece]);
        else {
            const world = [
                [-180, -90],
                [180, -90],
                [180, 90],
                [-180, 90],
            ];
            polygons = [[world, ...pieces.map((piece) => piece.slice().reverse())]];
            bbox = [-180, -90, 180, 90];
        }
    }
    return {
        polygons: polygons.map((rings) => rings.map(closedRing)),
        bbox: bbox.map(roundExport),
    };
}

// A footprint as a GeoJSON geometry: a Polygon of one piece, a MultiPolygon of several, with its
// bbox.
export function footprintGeoJson(granule, tol = EXPORT_TOLERANCE) {
    const { polygons, bbox } = footprintPolygons(granule, tol);
    const geometry =
        polygons.length === 1
            ? { type: 'Polygon', coordinates: polygons[0] }
            : { type: 'MultiPolygon', coordinates: polygons };
    if (bbox) geometry.bbox = bbox;
    return geometry;
}

// A footprint as WKT: POLYGON of one piece, MULTIPOLYGON of several.
export function footprintWkt(granule, tol = EXPORT_TOLERANCE) {
    const { polygons } = footprintPolygons(granule, tol);
    const ring = (r) => `(${r.map(([lon, lat]) => `${lon} ${lat}`).join(', ')})`;
    const rings = (polygon) => `(${polygon.map(ring).join(', ')})`;
    if (!polygons.length) return 'MULTIPOLYGON EMPTY';
    if (polygons.length === 1) return `POLYGON${rings(polygons[0])}`;
    return `MULTIPOLYGON(${polygons.map(rings).join(', ')})`;
}

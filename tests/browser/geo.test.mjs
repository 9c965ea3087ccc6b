// The page's position arithmetic against the programs' own placement: a click must come back to
// the clicked pixel once the program truncates its projected offset, on every overlay picture.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readAddress, writeAddress } from '../../web/js/address.js';
import {
    csvRow,
    geoJsonFeature,
    localText,
    PAGE_SIZE,
    readTimeBound,
    searchPairs,
} from '../../web/js/search.js';
import {
    aimOffset,
    buildRequest,
    eastwardShorter,
    EXPORT_TOLERANCE,
    footprintGeoJson,
    footprintOutline,
    footprintPolygons,
    footprintWkt,
    gestureView,
    icos,
    isin,
    areaRings,
    coverageClasses,
    coverageColour,
    coverageLevel,
    flatPictureProjection,
    outlineLines,
    overlayLayers,
    overlayProjection,
    polarOffsets,
    rectOutline,
    rectPaths,
    ringOutline,
    roundDeg,
    settledView,
    wheelZoomFactor,
    worldLonLatToPixel,
    worldPixelToLonLat,
    worldPreview,
    worldRadius,
    flatLonLatToPixel,
    flatPixelToLonLat,
    globeLonLatToPixel,
    globePixelToLonLat,
    markPairs,
    polarLonLatToPixel,
    polarPixelToLonLat,
    rectFromCorners,
    wrapLon,
} from '../../web/js/geo.js';

test('aimed offsets truncate toward zero to the wanted integer', () => {
    for (const k of [-300, -2, -1, 0, 1, 2, 300]) assert.equal(Math.trunc(aimOffset(k)), k);
});

test('a click on the flat picture maps back to the same pixel, margins give nothing', () => {
    for (const [w, h] of [
        [720, 360],
        [360, 180],
        [1000, 333],
    ]) {
        for (let x = 26; x < 26 + w; x += 7) {
            for (let y = 17; y < 17 + h; y += 11) {
                const p = flatPixelToLonLat(w, h, x, y);
                assert.deepEqual(
                    flatLonLatToPixel(w, h, p.lon, p.lat),
                    { x, y },
                    `${w}x${h} at ${x},${y}`,
                );
            }
        }
        for (const [x, y] of [
            [25, 100],
            [26 + w, 100],
            [100, 16],
            [100, 17 + h],
        ]) {
            assert.equal(flatPixelToLonLat(w, h, x, y), null, `${x},${y} lies in the margin`);
        }
    }
    // The program's own corner values: 360 x 180 base picture, longitude 0 at column 206.
    assert.deepEqual(flatLonLatToPixel(360, 180, 0, 0), { x: 206, y: 107 });
    assert.deepEqual(flatLonLatToPixel(360, 180, 200, -95), { x: 386, y: 197 });
});

test('a click on the globe maps back to the same pixel; off the disc gives nothing', () => {
    const globes = [
        { radius: 249, centerlat: 20, centerlon: 10, width: 500, height: 500 },
        { radius: 100, centerlat: 0, centerlon: 170, width: 200, height: 200 },
        { radius: 150, centerlat: -60, centerlon: -120, width: 301, height: 320 },
    ];
    for (const g of globes) {
        const cx = Math.trunc(g.width / 2);
        const cy = Math.trunc(g.height / 2);
        let checked = 0;
        for (let x = 0; x < g.width; x += 3) {
            for (let y = 0; y < g.height; y += 3) {
                const r = Math.hypot(x - cx, y - cy);
                const p = globePixelToLonLat(g, x, y);
                if (r > g.radius + 1) assert.equal(p, null, `${x},${y} is off the globe`);
                // Near the rim a pixel spans degrees of latitude; the check stays inside it.
                if (!p || r > g.radius - 3) continue;
                const back = globeLonLatToPixel(g, p.lon, p.lat);
                assert.deepEqual(
                    [back.x, back.y, back.near],
                    [x, y, true],
                    `${JSON.stringify(g)} at ${x},${y}`,
                );
                checked++;
            }
        }
        assert.ok(checked > 1000);
    }
    // The program's placement: radius 100 on a 200 x 200 picture centred on (0, 0).
    const g = { radius: 100, centerlat: 0, centerlon: 0, width: 200, height: 200 };
    assert.deepEqual(globeLonLatToPixel(g, 0, 45), { x: 100, y: 30, near: true });
    assert.equal(globeLonLatToPixel(g, 180, 0).near, false);
    assert.equal(globeLonLatToPixel({ ...g, centerlon: 170 }, -170, 0).x, 134);
});

test('a click on a polar picture maps back to the same pixel, around either pole', () => {
    const pictures = [
        { radius: 400, centerlat: 90, centerlon: 0, width: 500, height: 500 },
        { radius: 400, centerlat: -90, centerlon: 0, width: 500, height: 500 },
        // The equator inside the picture: pixels beyond it show the other hemisphere.
        { radius: 120, centerlat: 90, centerlon: 0, width: 301, height: 320 },
        { radius: 120, centerlat: -45, centerlon: 30, width: 301, height: 320 },
    ];
    for (const g of pictures) {
        for (let x = 0; x < g.width; x += 3) {
            for (let y = 0; y < g.height; y += 3) {
                const p = polarPixelToLonLat(g, x, y);
                // Far beyond the equator a pixel spans degrees; four decimals cannot hit it.
                if (Math.abs(p.lat) > 80 && Math.sign(p.lat) !== Math.sign(g.centerlat)) continue;
                const back = polarLonLatToPixel(g, p.lon, p.lat);
                assert.deepEqual(
                    [back.x, back.y, back.inside],
                    [x, y, true],
                    `${JSON.stringify(g)} at ${x},${y}: ${JSON.stringify(p)}`,
                );
            }
        }
    }
    // The program's placement: radius 100 on a 200 x 200 picture.
    const n = { radius: 100, centerlat: 90, centerlon: 0, width: 200, height: 200 };
    const s = { ...n, centerlat: -90, centerlon: 75 };
    for (const [pic, lon, lat, x, y, inside] of [
        [n, 0, 0, 100, 200, false], // longitude 0 points down; row 200 is just off the picture
        [n, 90, 0, 200, 100, false],
        [n, 0, 90, 100, 100, true],
        [n, 180, 45, 100, 59, true],
        [s, 0, 0, 100, 0, true], // longitude 0 points up; centerlon changes nothing
        [s, 0, -90, 100, 100, true],
    ]) {
        const got = polarLonLatToPixel(pic, lon, lat);
        assert.deepEqual(got, { x, y, inside }, `${pic.centerlat} ${lon},${lat}`);
    }
    // The pole opposite the centre has no place.
    assert.equal(polarLonLatToPixel(n, 0, -90).inside, false);
    assert.equal(polarLonLatToPixel(s, 30, 90).inside, false);
    assert.deepEqual(polarPixelToLonLat(n, 100, 100), { lon: 0, lat: 90 });
});

test('rectangles take their west edge from the left corner; across 180° west > east', () => {
    const a = { lon: 170, lat: -10 };
    const b = { lon: -170, lat: 10 };
    assert.deepEqual(rectFromCorners(a, b, true), { west: 170, east: -170, north: 10, south: -10 });
    assert.deepEqual(rectFromCorners(b, a, false), {
        west: 170,
        east: -170,
        north: 10,
        south: -10,
    });
    assert.deepEqual(rectFromCorners({ lon: 10, lat: 5 }, { lon: -10, lat: -5 }, false), {
        west: -10,
        east: 10,
        north: 5,
        south: -5,
    });
    // Sent as lon1,lat1,lon2,lat2 = west,north,east,south: the flat program splits it at 180°.
    const pairs = markPairs([{ kind: 'rect', west: 170, east: -170, north: 10, south: -10 }], []);
    assert.deepEqual(pairs, [['srect', '170,10,-170,-10']]);
    // On a polar picture the west edge is the corner the shorter way east runs from.
    for (const [a, b, want] of [
        [10, 50, true],
        [50, 10, false],
        [170, -170, true],
        [-170, 170, false],
        [-90, 90, true], // half way round either way: taken eastward from a
    ]) {
        assert.equal(eastwardShorter({ lon: a }, { lon: b }), want, `${a} to ${b}`);
    }
});

test('requests go by GET while the query fits, else by POST with the whole body', () => {
    const few = [['map', 'world'], ...markPairs([{ kind: 'point', lon: -12.5, lat: 40 }], [])];
    const get = buildRequest('zelflat', few);
    assert.equal(get.method, 'GET');
    assert.equal(get.url, '/cgi-bin/zelflat?map=world&spoint=-12.5,40');

    const points = Array.from({ length: 100 }, (_, i) => ({ kind: 'point', lon: i, lat: 1 }));
    const many = buildRequest('zelflat', [['map', 'x'], ...markPairs(points)]);
    assert.equal(many.method, 'POST');
    assert.equal(many.url, '/cgi-bin/zelflat');
    assert.equal(many.body.split('&').length, 101);

    // 1023 characters still fit a query; 1024 do not.
    const fits = buildRequest('zelworld', [['a', 'x'.repeat(1021)]]);
    const long = buildRequest('zelworld', [['a', 'x'.repeat(1022)]]);
    assert.deepEqual([fits.method, long.method], ['GET', 'POST']);
    // Values are encoded: "&" and "=" inside a value cannot start a new pair.
    assert.equal(buildRequest('zelflat', [['map', 'a&b=c']]).url, '/cgi-bin/zelflat?map=a%26b%3Dc');
});

test('dragging moves the centre with the map, to four decimals, wrapped and clamped', () => {
    // A drag: the same zoom about the picture's centre, then the move, settled.
    const dragCentre = (v, dx, dy) => {
        const s = settledView(gestureView(v, v.width / 2, v.height / 2, v.zoom, dx, dy));
        return { clat: s.clat, clon: s.clon };
    };
    const flat = { proj: 'plate', width: 720, height: 360, zoom: 1, clat: 0, clon: 0 };
    // 359 pixels per 180°: dragging 359 pixels right brings 180° W to the centre.
    assert.deepEqual(dragCentre(flat, 359, 0), { clat: 0, clon: -180 });
    assert.deepEqual(dragCentre({ ...flat, clon: 170 }, -40, 0), { clat: 0, clon: -169.9443 });
    // A drag of one pixel moves the centre by a pixel's worth, not back to a whole degree.
    assert.deepEqual(dragCentre({ ...flat, zoom: 20 }, 1, 0), { clat: 0, clon: -0.0251 });
    assert.deepEqual(dragCentre(flat, 0, 1000), { clat: 90, clon: 0 });
    const globe = { proj: 'ortho', width: 400, height: 400, zoom: 2, clat: 10, clon: 0 };
    // Radius 398 pixels: one radian of rotation per 398 pixels.
    assert.deepEqual(dragCentre(globe, -398, 0), { clat: 10, clon: 57.2958 });
    for (const [lon, want] of [
        [190, -170],
        [-190, 170],
        [180, 180],
        [-180, -180],
        [540, 180],
    ]) {
        assert.equal(wrapLon(lon), want, `wrapLon(${lon})`);
    }
});

test("the world map's sine table is the program's: nearest 0.02°, halves up", () => {
    for (const [arg, want] of [
        [0, 0],
        [Math.PI / 2, 1],
        [-Math.PI / 2, -1],
        [0.01, 0.0101227367744598], // 0.573° is taken at 0.58°
    ]) {
        assert.ok(Math.abs(isin(arg) - want) < 1e-15, `isin(${arg}) = ${isin(arg)}`);
    }
    assert.equal(icos(0), 1);
});

test('a click on the world map comes back to its pixel; off the globe or the map gives nothing', () => {
    const views = [
        { proj: 'ortho', width: 1268, height: 630, clat: 20, clon: 10, zoom: 1 },
        { proj: 'ortho', width: 400, height: 300, clat: -90, clon: 170, zoom: 3.5 },
        { proj: 'ortho', width: 801, height: 600, clat: 90, clon: 0, zoom: 20 },
        { proj: 'plate', width: 720, height: 360, clat: 0, clon: 0, zoom: 1 },
        { proj: 'plate', width: 1000, height: 400, clat: 45, clon: -170, zoom: 6 },
    ];
    for (const v of views) {
        let checked = 0;
        for (let x = 0; x < v.width; x += 13) {
            for (let y = 0; y < v.height; y += 11) {
                const p = worldPixelToLonLat(v, x, y);
                if (!p) continue;
                const back = worldLonLatToPixel(v, p.lon, p.lat);
                // The forward projection takes table sines, up to 0.01° off: a pixel at zoom 20,
                // more toward the rim where the globe is foreshortened.
                const rim = v.proj === 'ortho' ? Math.hypot(x - v.width / 2, y - v.height / 2) : 0;
                const r = worldRadius(v.proj, v.width, v.height, v.zoom);
                if (rim > 0.9 * r) continue;
                assert.ok(back.near, `${JSON.stringify(v)} at ${x},${y}`);
                const err = Math.hypot(back.x - (x + 0.5), back.y - (y + 0.5));
                const tolerance =
                    v.proj === 'ortho' ? 1.5 * 0.01 * (Math.PI / 180) * r + 0.1 : 0.01;
                assert.ok(err < tolerance, `${JSON.stringify(v)} at ${x},${y}: ${err} pixels off`);
                checked++;
            }
        }
        assert.ok(checked > 100, `${checked} pixels checked`);
    }
    const globe = views[0];
    assert.equal(worldPixelToLonLat(globe, 0, 0), null, 'off the globe');
    // The pixel at the centre shows the centre, half a pixel (a tenth of a degree) off it.
    const centre = worldPixelToLonLat(globe, 634, 315);
    assert.ok(Math.abs(centre.lon - 10) < 0.1 && Math.abs(centre.lat - 20) < 0.1);
    // The flat map at zoom 1: 359 pixels per 180°, the poles 179.5 rows from the centre row.
    const flat = views[3];
    assert.equal(worldPixelToLonLat(flat, 360, -1), null, 'above the north pole');
    assert.equal(worldPixelToLonLat(flat, 360, 0).lat, 90, 'the top row shows the pole');
    assert.deepEqual(worldLonLatToPixel(flat, 180, 90), { x: 719, y: 0.5, near: true });
    assert.deepEqual(worldLonLatToPixel(flat, -180, 0), { x: 1, y: 180, near: true });
});

test('gestures keep the place under the pointer and settle to four decimals', () => {
    for (const v of [
        { proj: 'plate', width: 1000, height: 500, clat: 10, clon: 170, zoom: 2 },
        { proj: 'ortho', width: 1000, height: 600, clat: 30, clon: -20, zoom: 1.5 },
        { proj: 'ortho', width: 1000, height: 600, clat: 60, clon: 100, zoom: 12 },
    ]) {
        for (const [px, py, zoom] of [
            [700, 200, v.zoom * 1.25],
            [300, 400, v.zoom * 2],
            [520, 290, v.zoom / 1.5],
        ]) {
            const place = worldPixelToLonLat(v, px, py);
            const to = gestureView(v, px + 0.5, py + 0.5, zoom);
            const want = Math.min(20, Math.max(1, zoom));
            assert.equal(to.zoom, want);
            const now = worldPixelToLonLat(to, px, py);
            const tag = `${JSON.stringify(v)} about ${px},${py} to zoom ${zoom}`;
            assert.ok(Math.abs(now.lat - place.lat) < 1e-3, `${tag}: ${now.lat} ${place.lat}`);
            assert.ok(Math.abs(wrapLon(now.lon - place.lon)) < 1e-3, `${tag}: ${now.lon}`);
            const s = settledView(to);
            assert.deepEqual(
                [s.clat, s.clon, s.zoom],
                [roundDeg(to.clat), roundDeg(to.clon), Math.round(want * 100) / 100],
            );
        }
    }
    // The stand-in picture moves with a drag exactly, and scales about the picture's centre.
    const v = { proj: 'plate', width: 1000, height: 500, clat: 0, clon: 0, zoom: 2 };
    const dragged = gestureView(v, 500, 250, 2, 30, -20);
    const t = worldPreview(v, dragged);
    assert.ok(Math.abs(t.x - 30) < 1e-9 && Math.abs(t.y + 20) < 1e-9 && t.scale === 1);
    assert.deepEqual(worldPreview(v, { ...v, zoom: 4 }), { scale: 2, x: -500, y: -250 });
});

test('a wheel event zooms by its size in pixels, lines or pages', () => {
    for (const [deltaY, mode, want] of [
        [-100, 0, 1.25], // one notch of a mouse wheel
        [100, 0, 0.8],
        [-3.33, 0, 1.25 ** 0.0333], // one small trackpad event
        [-3, 1, 1.25 ** 0.99], // three lines
        [-1, 2, 1.25 ** 3], // a page is capped like a large pixel delta
        [-5000, 0, 1.25 ** 3],
        [0, 0, 1],
    ]) {
        const got = wheelZoomFactor(deltaY, mode);
        assert.ok(Math.abs(got - want) < 1e-9, `${deltaY} in mode ${mode}: ${got}`);
    }
});

test('outlines follow rectangles as bands and footprints as great circles', () => {
    // A rectangle across 180°: eastward from its west edge, through 180.
    const ring = rectOutline({ west: 170, east: -170, south: -10, north: 10 }, 5);
    assert.deepEqual(ring.slice(0, 5), [
        [170, 10],
        [175, 10],
        [180, 10],
        [-175, 10],
        [-170, 10],
    ]);
    assert.deepEqual(ring.at(-1), [170, 10]);
    // A great circle between two places on the equator's meridian 0 and 90 passes the pole when
    // both lie at 45° N on opposite meridians.
    const arc = ringOutline(
        [
            [0, 45],
            [180, 45],
        ],
        10,
    );
    assert.ok(
        arc.some(([, lat]) => lat > 89.9),
        'over the pole',
    );
});

// The pictures of the selection as pics.json describes them.
const GLOBE = {
    projection: 'ortho',
    width: 500,
    height: 500,
    radius: 249,
    centerlat: 20,
    centerlon: 10,
};
const NORTH = { ...GLOBE, projection: 'stereo', radius: 400, centerlat: 90, centerlon: 0 };
const SOUTH = { ...NORTH, centerlat: -90 };

// The distance in pixels from (x, y) to the nearest of picture lines.
function distanceToLines(lines, x, y) {
    let best = Infinity;
    for (const line of lines)
        for (let i = 1; i < line.length; i++) {
            const [ax, ay] = line[i - 1];
            const [bx, by] = line[i];
            const len = (bx - ax) ** 2 + (by - ay) ** 2;
            const t = len ? clampUnit(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len) : 0;
            best = Math.min(best, Math.hypot(x - ax - t * (bx - ax), y - ay - t * (by - ay)));
        }
    return best;
}
const clampUnit = (t) => Math.min(1, Math.max(0, t));

test('a rectangle is drawn as its band: both pieces across 180°, curved, cut at the limb', () => {
    const flat = flatPictureProjection(720, 360);
    // Across 180° on the flat picture: the copy shifted by a turn gives the piece at the left
    // edge, the clip the rest.
    const across = outlineLines(rectPaths({ west: 170, east: -170, south: -10, north: 10 }), flat);
    const xs = across.map((l) => l.map(([x]) => x));
    assert.ok(xs.some((l) => Math.min(...l) === 26 + 350 * 2 && Math.max(...l) === 26 + 370 * 2));
    assert.ok(xs.some((l) => Math.min(...l) === 26 - 10 * 2 && Math.max(...l) === 26 + 10 * 2));

    // On the north polar view a band's parallels are arcs about the pole, its meridians rays.
    const north = overlayProjection(NORTH);
    const band = { west: -40, east: 60, south: 0, north: 60 };
    const lines = outlineLines(rectPaths(band, north.step), north);
    const at = (lon, lat) => {
        const o = polarOffsets(NORTH, lon, lat);
        return [250 + o.x, 250 - o.y];
    };
    for (const [lon, lat] of [
        [-40, 30],
        [60, 10],
        [10, 60],
        [10, 0],
        [-20, 0],
    ])
        assert.ok(distanceToLines(lines, ...at(lon, lat)) < 0.3, `${lon}, ${lat} on the outline`);
    // The middle of the screen rectangle between its corners lies far from it: over Asia.
    const [cx, cy] = at(60, 60).map((v, i) => (v + at(-40, 0)[i]) / 2);
    assert.ok(distanceToLines(lines, cx, cy) > 50);

    // Reaching the pole, a band that goes all the way round is its cap: one parallel, no seam.
    const cap = rectPaths({ west: -180, east: 180, south: 70, north: 90 });
    assert.equal(cap.length, 1);
    assert.ok(cap[0].every(([, lat]) => lat === 70));
    // Reaching the pole over part of the round, its meridians meet there.
    const wedge = outlineLines(rectPaths({ west: 0, east: 90, south: 70, north: 90 }), north);
    assert.ok(distanceToLines(wedge, 250, 250) < 0.5, 'through the pole');

    // On the globe a band across the limb stops at the limb, not short of it.
    const globe = overlayProjection(GLOBE);
    const behind = outlineLines(rectPaths({ west: 60, east: 150, south: -10, north: 10 }), globe);
    assert.ok(behind.length >= 1);
    for (const line of behind)
        for (const [x, y] of line) assert.ok(Math.hypot(x - 250, y - 250) <= 249 + 1e-6);
    const reach = Math.max(...behind.flat().map(([x, y]) => Math.hypot(x - 250, y - 250)));
    assert.ok(reach > 248.9, `reaches the limb: ${reach}`);
});

test("a trixel's area is closed over a pole, shown both sides of 180° and cut at the rim", () => {
    const flat = flatPictureProjection(720, 360);
    // Around the north pole: closed along the map's top edge, as wide as the map.
    const polar = areaRings(
        [
            [0, 80],
            [120, 80],
            [-120, 80],
        ],
        flat,
    );
    const top = polar.flat().filter(([, y]) => y === 17).map(([x]) => x);
    assert.ok(Math.max(...top) - Math.min(...top) >= 720, 'spans the map along its top');
    // With the pole as a corner (as the mesh's trixels about it have), closed along the top
    // between the meridians that meet there, not over the other pole.
    const cornered = areaRings(
        [
            [0, 90],
            [180, 72.827962],
            [121.717474, 72],
        ],
        flat,
    );
    for (const ring of cornered) {
        const ys = ring.map(([, y]) => y);
        assert.ok(Math.min(...ys) === 17 && Math.max(...ys) < 17 + 2 * 19, JSON.stringify(ys));
    }
    // Across 180°: one copy of it reaches each edge of the map.
    const seam = areaRings(
        [
            [175, 0],
            [-175, 0],
            [180, 5],
        ],
        flat,
    );
    const spans = seam.map((r) => [Math.min(...r.map(([x]) => x)), Math.max(...r.map(([x]) => x))]);
    assert.ok(spans.some(([lo, hi]) => lo < 26 + 720 && hi > 26 + 720));
    assert.ok(spans.some(([lo, hi]) => lo < 26 && hi > 26));

    // On the north polar view the trixel about the pole is one ring about the centre; the one
    // about the south pole is laid onto the rim with the rim itself, so that nothing is filled.
    const north = overlayProjection(NORTH);
    assert.equal(areaRings([[0, 80], [120, 80], [-120, 80]], north).length, 1);
    const antipodal = areaRings([[0, -80], [120, -80], [-120, -80]], north);
    assert.equal(antipodal.length, 2);
    for (const ring of antipodal)
        for (const [x, y] of ring)
            assert.ok(Math.abs(Math.hypot(x - 250, y - 250) - north.rim.r) < 1);
    // On the globe a trixel behind the limb lies on it; one in front keeps its place.
    const globe = overlayProjection(GLOBE);
    const back = areaRings([[-150, -20], [-140, -20], [-145, -10]], globe);
    assert.equal(back.length, 1);
    for (const [x, y] of back[0]) assert.ok(Math.abs(Math.hypot(x - 250, y - 250) - 249) < 1e-6);
    const front = areaRings([[0, 0], [10, 0], [5, 10]], globe)[0];
    assert.ok(front.every(([x, y]) => Math.hypot(x - 250, y - 250) < 249));
});

test('granules are outlined where they lie; a small one is marked at its centre too', () => {
    const flat = flatPictureProjection(720, 360);
    // A profiler track over Europe, from 10° W 35° N to 30° E 60° N.
    const track = {
        id: 'P1',
        center: [10, 47.5],
        footprint: [
            [-10, 35],
            [30, 60],
            [30.01, 60.01],
            [-9.99, 35.01],
        ],
    };
    const tiny = { id: 'T', center: [100, 0], footprint: [[100, 0], [100.5, 0], [100.5, 0.5]] };
    const box = { id: 'B', center: [180, 0], box: [175, -5, -175, 5], footprint: [] };
    const [granules] = overlayLayers(flat, { granules: [track, tiny, box] });
    const lat = (y) => 90 - (y - 17) / 2;
    const trackLine = granules.lines[0];
    assert.ok(trackLine.every(([, y]) => lat(y) >= 34.9 && lat(y) <= 60.1), 'over Europe');
    assert.deepEqual(granules.marks, [{ x: 26 + 280 * 2, y: 17 + 90 * 2 }], 'the tiny one marked');
    // The box across 180° shows at both edges.
    const ends = granules.lines.map((l) => l.map(([x]) => x)).flat();
    assert.ok(ends.some((x) => x < 26 + 10) && ends.some((x) => x > 26 + 710));
    // On the globe the far side is left out: the box at 180° lies behind the globe at 10° E.
    const [behind] = overlayLayers(overlayProjection(GLOBE), { granules: [box] });
    assert.deepEqual([behind.lines, behind.marks], [[], []]);
});

test('coverage: colour classes by equal factors up to the largest count, level by scale', () => {
    const classes = coverageClasses(21467);
    assert.equal(classes[0].from, 1);
    assert.equal(classes.at(-1).to, 21467);
    for (let i = 1; i < classes.length; i++) assert.equal(classes[i].from, classes[i - 1].to + 1);
    assert.equal(new Set(classes.map((c) => c.colour)).size, classes.length);
    assert.equal(coverageColour(1, classes), classes[0].colour);
    assert.equal(coverageColour(21467, classes), classes.at(-1).colour);
    // One count alone, or few: as many classes as counts.
    assert.deepEqual(
        coverageClasses(1).map((c) => [c.from, c.to]),
        [[1, 1]],
    );
    assert.equal(coverageClasses(3).length, 3);
    // Finer when zoomed in, within bounds.
    const levels = [0.5, 2, 7, 30, 140, 1e6].map(coverageLevel);
    assert.deepEqual(levels, [...levels].sort((a, b) => a - b));
    assert.deepEqual([levels[0], levels.at(-1)], [1, 6]);
});

test('the address holds the view, the selection in its order, the pictures and the search', () => {
    const state = {
        view: { proj: 'plate', clat: -5, clon: 170, zoom: 2.5, grid: 0, layers: ['polit'] },
        sel: [
            { kind: 'point', lon: 10.5, lat: -20 },
            { kind: 'rect', west: 170, south: -10, east: -170, north: 10 },
            { kind: 'point', lon: -180, lat: 90 },
        ],
        lines: 'gc',
        second: 'north',
        tab: 'flat',
        search: {
            collections: ['A', 'B'],
            start: '2024-01-01T00:00:00Z',
            end: '',
            order: 'newest',
            page: 3,
        },
    };
    const text = writeAddress(state);
    assert.equal(
        text,
        '?proj=plate&clat=-5&clon=170&zoom=2.5&grid=0&layers=polit&tab=flat&sel=10.5,-20' +
            '&sel=170,-10,-170,10&sel=-180,90&lines=gc&second=north&coll=A&coll=B' +
            '&start=2024-01-01T00%3A00%3A00Z&order=newest&page=3',
    );
    const back = readAddress(text);
    assert.deepEqual(back.sel, state.sel);
    assert.deepEqual(back.view, {
        proj: 'plate',
        clat: '-5',
        clon: '170',
        zoom: '2.5',
        grid: '0',
        layers: ['polit'],
    });
    assert.deepEqual(back.search, { ...state.search, end: '' });
    assert.deepEqual([back.lines, back.second, back.tab], ['gc', 'north', 'flat']);
    // No collection ticked is not every collection.
    assert.deepEqual(
        readAddress(writeAddress({ search: { collections: [] } })).search.collections,
        [],
    );
    assert.equal(readAddress('').search.collections, null);
    // Selections a hand-edited link gets wrong are left out; the rest stays.
    assert.deepEqual(readAddress('?sel=200,0&sel=1,2,3&sel=0,10,5,-10&sel=x,1&sel=1,2').sel, [
        { kind: 'point', lon: 1, lat: 2 },
    ]);
});

test('a search asks for the selection, the filters and a page; times are read as UTC', () => {
    const sel = [
        { kind: 'rect', west: 170, south: -10, east: -170, north: 10 },
        { kind: 'point', lon: 1.5, lat: -2 },
    ];
    const filters = { collections: ['a', 'b'], start: '2025-01-01T10:00:00Z', end: '' };
    assert.deepEqual(searchPairs(sel, filters, 3), [
        ['srect', '170,10,-170,-10'],
        ['spoint', '1.5,-2'],
        ['collection', 'a'],
        ['collection', 'b'],
        ['start', '2025-01-01T10:00:00Z'],
        ['limit', PAGE_SIZE],
        ['offset', 2 * PAGE_SIZE],
    ]);
    assert.deepEqual(searchPairs(sel.slice(1), { collections: null }, 1).slice(1), [
        ['limit', PAGE_SIZE],
        ['offset', 0],
    ]);
    // A bound may leave out the seconds or the time; an end bound then reaches to their end.
    for (const [typed, start, end] of [
        ['2025-01-01 10:05', '2025-01-01T10:05:00Z', '2025-01-01T10:05:59Z'],
        ['2025-01-01T10:05:07Z', '2025-01-01T10:05:07Z', '2025-01-01T10:05:07Z'],
        ['2025-01-01', '2025-01-01T00:00:00Z', '2025-01-01T23:59:59Z'],
        ['', '', ''],
    ]) {
        assert.deepEqual([readTimeBound(typed, false), readTimeBound(typed, true)], [
            { utc: start },
            { utc: end },
        ]);
        assert.equal(readTimeBound(localText(start), false).utc, start);
    }
    for (const bad of ['2025-01', '2025-01-01 10', '2025-02-30', '2025-01-01 24:00', 'soon'])
        assert.ok(readTimeBound(bad, false).error, `${bad} is refused`);
    // A box is outlined along its parallels, a polygon along great circles.
    const box = footprintOutline({ box: [170, -10, -170, 10], footprint: [] });
    assert.ok(
        box.every(([, lat]) => Math.abs(lat) <= 10),
        'a box stays between its parallels',
    );
    const ring = footprintOutline({
        footprint: [
            [0, 60],
            [90, 60],
            [90, 70],
        ],
    });
    assert.ok(Math.max(...ring.map(([, lat]) => lat)) > 70, 'a great circle bulges poleward');
});

// Oracles on the sphere for the exported footprints: unit vectors, the distance in degrees from a
// place to a great-circle arc, the true area of a ring of great-circle arcs (the smaller region,
// by a fan of signed triangles), and the area GIS clients see in a ring of straight lon/lat edges.
const D = Math.PI / 180;
const unit = ([lon, lat]) => [
    Math.cos(lat * D) * Math.cos(lon * D),
    Math.cos(lat * D) * Math.sin(lon * D),
    Math.sin(lat * D),
];
const dot3 = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross3 = (a, b) => [
    a[1] * b[2] - a[2] * b[1],
    a[2] * b[0] - a[0] * b[2],
    a[0] * b[1] - a[1] * b[0],
];
const arcDegrees = (a, b) => Math.acos(Math.min(1, Math.max(-1, dot3(a, b)))) / D;

function distanceToArc(p, a, b) {
    const n = cross3(a, b);
    const len = Math.hypot(...n);
    const ends = Math.min(arcDegrees(p, a), arcDegrees(p, b));
    if (len < 1e-15) return ends;
    // Past either end of the arc the nearest place on it is that end.
    if (dot3(cross3(a, p), n) < 0 || dot3(cross3(p, b), n) < 0) return ends;
    return Math.asin(Math.min(1, Math.abs(dot3(p, n)) / len)) / D;
}

function sphereRingArea(ring) {
    const v = ring.map(unit);
    // Triangles from the north pole: right for any ring with no edge through the south pole.
    const a = [0, 0, 1];
    let sum = 0;
    v.forEach((b, i) => {
        const c = v[(i + 1) % v.length];
        sum += 2 * Math.atan2(dot3(a, cross3(b, c)), 1 + dot3(a, b) + dot3(b, c) + dot3(c, a));
    });
    const area = ((sum % (4 * Math.PI)) + 4 * Math.PI) % (4 * Math.PI);
    return Math.min(area, 4 * Math.PI - area);
}

// Signed, positive counter-clockwise; the ring closed (first position repeated).
function straightArea(ring) {
    let area = 0;
    for (let i = 1; i < ring.length; i++) {
        const [l1, p1] = ring[i - 1].map((x) => x * D);
        const [l2, p2] = ring[i].map((x) => x * D);
        area -=
            Math.abs(p2 - p1) < 1e-12
                ? (l2 - l1) * Math.sin(p1)
                : ((l2 - l1) * (Math.cos(p1) - Math.cos(p2))) / (p2 - p1);
    }
    return area;
}

function shoelace(ring) {
    let a = 0;
    for (let i = 1; i < ring.length; i++)
        a += ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1];
    return a / 2;
}

test('footprints are exported as polygons with straight edges that cover what they cover', () => {
    // pieces: how many polygons; holes: how many the first has; seam: pieces meet along ±180;
    // pole: reaches it across every longitude; bbox: [west, east] as written.
    const parallel = (lat, from, to) =>
        Array.from({ length: Math.abs(to - from) / 5 + 1 }, (_, i) => [
            from + Math.sign(to - from) * 5 * i,
            lat,
        ]);
    const cases = [
        {
            name: 'a ring across 180°',
            g: { footprint: [[170, -10], [-170, -10], [-170, 10], [170, 10]] },
            pieces: 2,
            seam: true,
            bbox: [170, -170],
        },
        {
            name: 'a ring, cut at 180° into three by its shape',
            g: {
                footprint: [
                    [170, 0], [-170, 0], [-170, 2], [175, 2], [175, 4], [-170, 4], [-170, 6],
                    [170, 6],
                ],
            },
            pieces: 3,
            seam: true,
            bbox: [170, -170],
        },
        {
            name: 'a ring round the north pole',
            g: { footprint: [[0, 70], [120, 70], [-120, 70]] },
            pieces: 1,
            pole: 90,
            bbox: [-180, 180],
        },
        {
            name: 'a ring round the north pole, clockwise, corners either side of 180°',
            g: { footprint: [[60, 80], [-60, 80], [170, 80]] },
            pieces: 1,
            pole: 90,
            bbox: [-180, 180],
        },
        {
            name: 'a ring round the south pole',
            g: { footprint: [[0, -70], [-120, -70], [120, -70]] },
            pieces: 1,
            pole: -90,
            bbox: [-180, 180],
        },
        {
            name: 'a ring with an edge over the pole, which it only touches',
            g: { footprint: [[0, 80], [180, 80], [90, 60]] },
            pieces: 1,
            bbox: [0, 180],
        },
        {
            name: 'a ring with a corner of 270° at the pole, across 180°',
            g: { footprint: [[0, 90], [0, 60], [90, 50], [180, 50], [-90, 60]] },
            pieces: 2,
            seam: true,
            bbox: [0, -90],
        },
        {
            name: 'a large ring of long edges',
            g: { footprint: [[0, 0], [100, 10], [50, 60]] },
            pieces: 1,
            bbox: [0, 100],
        },
        {
            name: 'a ring round the world but for a gap, its smaller side the poles and the gap',
            g: { footprint: [...parallel(45, -175, 175), ...parallel(-45, 175, -175)] },
            pieces: 1,
            holes: 1,
            pole: 90,
            bbox: [-180, 180],
        },
        {
            name: 'a box across 180°',
            g: { box: [170, -10, -170, 10] },
            pieces: 2,
            seam: true,
            bbox: [170, -170],
        },
        {
            name: 'a box of every longitude, written with its west edge its east',
            g: { box: [30, 60, 30, 90] },
            pieces: 1,
            pole: 90,
            bbox: [-180, 180],
        },
    ];
    for (const { name, g, pieces, holes = 0, seam, pole, bbox } of cases) {
        const { polygons, bbox: box } = footprintPolygons(g);
        assert.equal(polygons.length, pieces, name);
        assert.equal(polygons[0].length - 1, holes, `${name}: holes`);
        assert.deepEqual([box[0], box[2]], bbox, `${name}: bbox`);
        for (const [outer, ...inner] of polygons) {
            assert.ok(shoelace(outer) > 0, `${name}: counter-clockwise`);
            assert.ok(inner.every((ring) => shoelace(ring) < 0), `${name}: holes clockwise`);
        }
        const rings = polygons.flat();
        for (const ring of rings) {
            assert.deepEqual(ring[0], ring.at(-1), `${name}: closed`);
            assert.ok(ring.length >= 4, name);
            for (const [lon, lat] of ring)
                assert.ok(Math.abs(lon) <= 180 && Math.abs(lat) <= 90, `${name}: ${lon} ${lat}`);
        }
        if (seam) {
            // Both sides of the cut, along the same stretches of the meridian.
            const seamLats = (side) =>
                rings
                    .flat()
                    .filter(([lon]) => lon === side)
                    .map(([, lat]) => lat)
                    .sort((a, b) => a - b);
            assert.ok(seamLats(180).length >= 2, `${name}: reaches 180`);
            assert.deepEqual([...new Set(seamLats(180))], [...new Set(seamLats(-180))], name);
        }
        if (pole) {
            const atPole = rings[0].filter(([, lat]) => lat === pole).map(([lon]) => lon);
            assert.deepEqual([Math.min(...atPole), Math.max(...atPole)], [-180, 180], name);
        }
        // The pieces together (less their holes) hold the footprint's area: a band's exactly, a
        // ring's within what the densified edges may stray (the tolerance along the perimeter).
        const got = rings.reduce((sum, r) => sum + straightArea(r), 0);
        if (g.box) {
            const [w, s, e, n] = g.box;
            const span = (e - w + 360) % 360 || 360;
            const band = span * D * (Math.sin(n * D) - Math.sin(s * D));
            assert.ok(Math.abs(got - band) < 1e-9, `${name}: ${got} against ${band}`);
            assert.deepEqual([box[1], box[3]], [s, n], name);
            continue;
        }
        const fp = g.footprint;
        const perimeter = fp.reduce(
            (sum, p, i) => sum + arcDegrees(unit(p), unit(fp[(i + 1) % fp.length])),
            0,
        );
        const want = sphereRingArea(fp);
        const slack = perimeter * D * EXPORT_TOLERANCE * D;
        assert.ok(Math.abs(got - want) < slack, `${name}: area ${got} against ${want}`);
        // Every straight edge, read as GIS clients read it, stays within the tolerance of the
        // footprint's arcs; edges along 180° or a pole lie inside the footprint, not on it.
        const arcs = fp.map((p, i) => [unit(p), unit(fp[(i + 1) % fp.length])]);
        for (const ring of rings)
            for (let i = 1; i < ring.length; i++) {
                const [a, b] = [ring[i - 1], ring[i]];
                if (Math.abs(a[0]) === 180 && a[0] === b[0]) continue;
                if (Math.abs(a[1]) === 90 && a[1] === b[1]) continue;
                for (let t = 0; t <= 1; t += 0.125) {
                    const p = unit([a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])]);
                    const off = Math.min(...arcs.map(([u, v]) => distanceToArc(p, u, v)));
                    assert.ok(off <= EXPORT_TOLERANCE + 1e-6, `${name}: ${a} to ${b} ${off}°`);
                }
            }
    }
});

test('a small footprint keeps its corners, counter-clockwise; exported as GeoJSON and WKT', () => {
    // Given clockwise, with its first corner repeated at the end: no edge needs a point between.
    const small = { footprint: [[10, 10], [10, 11], [11, 11], [11, 10], [10, 10]] };
    assert.deepEqual(footprintGeoJson(small), {
        type: 'Polygon',
        coordinates: [[[11, 10], [11, 11], [10, 11], [10, 10], [11, 10]]],
        bbox: [10, 10, 11, 11],
    });
    assert.equal(footprintWkt(small), 'POLYGON((11 10, 11 11, 10 11, 10 10, 11 10))');
    const row = { id: 'g1', collection: 'c', start: 's', end: 'e', center: [1, 2] };
    const csv = csvRow({ ...row, ...small });
    assert.equal(csv, 'g1,c,s,e,1,2,"POLYGON((11 10, 11 11, 10 11, 10 10, 11 10))"');
    // Across 180°: a MultiPolygon with its bbox west of its east, and the same pieces in WKT.
    const wktCoordinates = (wkt) =>
        JSON.parse(
            wkt
                .replace(/^[A-Z]+/, '')
                .replace(/(-?[\d.]+) (-?[\d.]+)/g, '[$1,$2]')
                .replace(/\(/g, '[')
                .replace(/\)/g, ']'),
        );
    for (const g of [
        { footprint: [[170, -10], [-170, -10], [-170, 10], [170, 10]] },
        { footprint: [[0, 70], [120, 70], [-120, 70]] },
        { box: [170, -10, -170, 10] },
    ]) {
        const geo = geoJsonFeature({ ...row, ...g }).geometry;
        const wkt = footprintWkt(g);
        assert.equal(geo.type === 'MultiPolygon', wkt.startsWith('MULTIPOLYGON((('), wkt);
        assert.equal(geo.type === 'Polygon', wkt.startsWith('POLYGON(('), wkt);
        assert.deepEqual(wktCoordinates(wkt), geo.coordinates);
        assert.equal(geo.bbox.length, 4);
    }
    const across = footprintGeoJson({
        footprint: [[170, -10], [-170, -10], [-170, 10], [170, 10]],
    });
    assert.equal(across.type, 'MultiPolygon');
    assert.ok(across.bbox[0] > across.bbox[2], 'west > east across 180°');
});

// The page's position arithmetic against the programs' own placement: a click must come back to
// the clicked pixel once the program truncates its projected offset, on every overlay picture.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
    aimOffset,
    buildRequest,
    dragCentre,
    eastwardShorter,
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

    const granules = Array.from({ length: 100 }, (_, i) => ({ lon: i, lat: 1 }));
    const many = buildRequest('zelflat', [['map', 'x'], ...markPairs([], granules)]);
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

test('dragging moves the centre with the map, in whole degrees, wrapped and clamped', () => {
    const flat = { proj: 'plate', width: 720, height: 360, zoom: 1, clat: 0, clon: 0 };
    // 359 pixels per 180°: dragging 359 pixels right brings 180° W to the centre.
    assert.deepEqual(dragCentre(flat, 359, 0), { clat: 0, clon: -180 });
    assert.deepEqual(dragCentre({ ...flat, clon: 170 }, -40, 0), { clat: 0, clon: -170 });
    assert.deepEqual(dragCentre(flat, 0, 1000), { clat: 90, clon: 0 });
    const globe = { proj: 'ortho', width: 400, height: 400, zoom: 2, clat: 10, clon: 0 };
    // Radius 398 pixels: one radian of rotation per 398 pixels.
    assert.deepEqual(dragCentre(globe, -398, 0), { clat: 10, clon: 57 });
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

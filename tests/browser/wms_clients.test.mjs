// The map service read by clients we did not write, on a real server (lighttpd) with the tile
// cache beside it: GDAL's WMS driver (gdalinfo lists the layers; gdal_translate draws the same
// world and window in CRS:84 and EPSG:4326), Debian's OWSLib (capabilities, GetMap in the three
// CRSs, GetFeatureInfo, a refused CRS) and MapProxy (a Web Mercator tile of our map, checked
// against our own geographic picture moved by the Mercator formulas).

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
    BASE_LAYERS,
    PLACES,
    decodePng,
    fetchPng,
    getMapUrl,
    keepPictures,
    startWmsServer,
    wmsUrl,
} from './wms_server.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// Debian's interpreter, which holds python3-owslib (another python3 may come first on PATH).
const PYTHON = process.env.ZEL_DEBIAN_PYTHON || '/usr/bin/python3';

let server;
let work;
before(async () => {
    server = await startWmsServer({ tiles: true });
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'zelwms-clients-'));
});
after(async () => {
    if (server) await server.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
});

// Runs a GDAL program; fails with its words when it fails. GDAL keeps no tile cache of its own,
// so every run asks the server.
function gdal(program, args) {
    const r = spawnSync(program, ['--config', 'GDAL_ENABLE_WMS_CACHE', 'NO', ...args], {
        encoding: 'utf8',
        timeout: 120000,
    });
    assert.equal(
        r.status,
        0,
        `${program} ${args.join(' ')} (gdal-bin, installed by ./zel test): ` +
            `${r.error?.message ?? ''}${r.stdout}${r.stderr}`,
    );
    return r.stdout;
}

// Where two pictures of one size differ: the count of differing pixels and the first of them.
function difference(a, b) {
    assert.deepEqual([a.width, a.height], [b.width, b.height], 'the pictures have one size');
    let count = 0;
    let first = null;
    for (let y = 0; y < a.height; y++)
        for (let x = 0; x < a.width; x++) {
            const [p, q] = [a.pixel(x, y), b.pixel(x, y)];
            if (p[0] !== q[0] || p[1] !== q[1] || p[2] !== q[2]) {
                count++;
                first ??= { x, y, got: p.slice(0, 3), want: q.slice(0, 3) };
            }
        }
    return { count, first };
}

// The number of distinct colours of a picture: a picture of one colour shows no map.
function colours(p) {
    const seen = new Set();
    for (let i = 0; i < p.rgba.length; i += 4) seen.add(p.rgba.readUInt32BE(i));
    return seen.size;
}

test('gdalinfo lists every layer of the capabilities as a subdataset', () => {
    const out = gdal('gdalinfo', [`WMS:${wmsUrl(server, { REQUEST: 'GetCapabilities' })}`]);
    const layers = [...out.matchAll(/SUBDATASET_\d+_NAME=WMS:\S*?[?&]LAYERS=([^&\s]+)/gi)].map(
        (m) => decodeURIComponent(m[1]),
    );
    for (const name of ['coastlines', 'lakes_rivers', 'boundaries', 'grid', 'land', 'granules'])
        assert.ok(layers.includes(name), `${name} among GDAL's subdatasets ${layers}:\n${out}`);
});

// A GDAL WMS service description of the base layers in `crs` over a window given as west, south,
// east, north, fetched as one block of width × height, so GDAL asks for exactly that picture.
// GDAL writes it from a GetMap address with the box in the CRS's own axis order, and so decides
// itself how to ask for EPSG:4326; only the size is set here.
function serviceXml(file, crs, [west, south, east, north], width, height) {
    const bbox = crs === 'EPSG:4326' ? [south, west, north, east] : [west, south, east, north];
    const getMap =
        `${server.wms}?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=${BASE_LAYERS}` +
        `&CRS=${crs}&BBOX=${bbox.join(',')}&FORMAT=image/png`;
    gdal('gdal_translate', ['-q', '-of', 'WMS', `WMS:${getMap}`, file]);
    const xml = fs
        .readFileSync(file, 'utf8')
        .replace(/<SizeX>\d+<\/SizeX>/, `<SizeX>${width}</SizeX>`)
        .replace(/<SizeY>\d+<\/SizeY>/, `<SizeY>${height}</SizeY>`)
        .replace(/<BlockSizeX>\d+<\/BlockSizeX>/, `<BlockSizeX>${width}</BlockSizeX>`)
        .replace(/<BlockSizeY>\d+<\/BlockSizeY>/, `<BlockSizeY>${height}</BlockSizeY>`)
        .replace(/\s*<OverviewCount>\d+<\/OverviewCount>/, '');
    fs.writeFileSync(file, xml);
}

test('gdal_translate draws one picture in CRS:84 and EPSG:4326, and it is our map', async () => {
    // The whole world at two pixels a degree, and a window of Europe and North Africa at ten
    // pixels a degree whose box is not symmetric in either axis, so a swapped axis shows.
    const windows = [
        { name: 'world', box: [-180, -90, 180, 90], width: 720, height: 360 },
        { name: 'window', box: [-10, 25, 30, 60], width: 400, height: 350 },
    ];
    for (const { name, box, width, height } of windows) {
        const pictures = {};
        const files = [];
        for (const crs of ['CRS:84', 'EPSG:4326']) {
            const xml = path.join(work, `${name}-${crs.replace(':', '')}.xml`);
            const png = xml.replace(/\.xml$/, '.png');
            serviceXml(xml, crs, box, width, height);
            gdal('gdal_translate', ['-q', '-of', 'PNG', xml, png]);
            pictures[crs] = decodePng(fs.readFileSync(png));
            files.push(png);
        }
        const ours = await fetchPng(
            getMapUrl(server, { layers: BASE_LAYERS, crs: 'CRS:84', bbox: box, width, height }),
        );
        assert.ok(colours(ours) > 2, `our ${name} picture shows a map`);
        const across = difference(pictures['EPSG:4326'], pictures['CRS:84']);
        const toOurs = difference(pictures['CRS:84'], ours);
        for (const [what, d] of [
            ['EPSG:4326 differs from CRS:84', across],
            ["GDAL's picture differs from our GetMap", toOurs],
        ]) {
            if (d.count)
                assert.fail(
                    `${name}: ${what} at ${d.count} pixels, first ${JSON.stringify(d.first)} ` +
                        `(box ${box}; GDAL's pictures in ${keepPictures(files)})`,
                );
        }
    }
});

test('OWSLib reads the layers, draws in 3 CRSs, finds granules, raises on a bad CRS', async () => {
    const out = fs.mkdtempSync(path.join(work, 'owslib-'));
    const r = spawnSync(
        PYTHON,
        [path.join(HERE, 'wms_owslib.py'), server.wms, out, JSON.stringify(PLACES)],
        { encoding: 'utf8', timeout: 120000 },
    );
    assert.equal(r.status, 0, `OWSLib (${PYTHON}): ${r.error?.message ?? ''}${r.stderr}`);
    const read = JSON.parse(r.stdout);

    assert.equal(read.type, 'WMS');
    assert.equal(read.version, '1.3.0');
    for (const op of ['GetCapabilities', 'GetMap', 'GetFeatureInfo'])
        assert.ok(read.operations.includes(op), `${op} among ${read.operations}`);
    for (const format of ['image/png', 'image/gif'])
        assert.ok(read.formats.includes(format), `GetMap offers ${format}: ${read.formats}`);
    for (const name of ['coastlines', 'lakes_rivers', 'boundaries', 'grid', 'land', 'granules']) {
        const layer = read.layers[name];
        assert.ok(layer, `layer ${name} among ${Object.keys(read.layers)}`);
        for (const crs of ['CRS:84', 'EPSG:4326'])
            assert.ok(layer.crs.includes(crs), `${name} offers ${crs}: ${layer.crs}`);
        assert.ok(layer.crs.some((c) => c.startsWith('AUTO2:42003')), `${name}: ${layer.crs}`);
        // The map covers the world; the granules' box, within it, holds every granule (C3
        // crosses 180°, so all longitudes).
        const [w, s, e, n] = layer.wgs84.slice(0, 4).map(Number);
        const holdsGranules = w === -180 && e === 180 && s >= -90 && s <= -10 && n >= 50 && n <= 90;
        if (name === 'granules') assert.ok(holdsGranules, `${name}: ${layer.wgs84}`);
        else assert.deepEqual([w, s, e, n], [-180, -90, 180, 90], name);
        assert.equal(layer.queryable, name === 'granules', `${name} queryable`);
    }
    assert.ok(read.layers.granules.dimensions.includes('time'), 'granules has a time dimension');

    // The world latitude first and longitude first is one picture; the globe is a disc of map
    // with space around it.
    const [crs84, epsg4326, auto2] = read.maps.map((m) =>
        decodePng(fs.readFileSync(path.join(out, m.file))),
    );
    assert.match(
        read.maps[1].request,
        /BBOX=-90(\.0)?%2C-180(\.0)?%2C90(\.0)?%2C180/i,
        'OWSLib asks EPSG:4326 latitude first',
    );
    const same = difference(epsg4326, crs84);
    const kept = () => keepPictures(read.maps.map((m) => path.join(out, m.file)));
    if (same.count)
        assert.fail(`EPSG:4326 differs ${JSON.stringify(same.first)} (pictures in ${kept()})`);
    assert.ok(colours(crs84) > 2, 'the world shows a map');
    assert.deepEqual([auto2.width, auto2.height], [720, 360]);
    // Places on the globe where the orthographic formulas put them, each of the colour (land or
    // sea) the world has there; the corner, beyond the disc, of neither.
    const [lon0, lat0] = [10, 50].map((d) => (d * Math.PI) / 180);
    const onGlobe = (lon, lat) => {
        const [l, p] = [lon, lat].map((d) => (d * Math.PI) / 180);
        const x = Math.cos(p) * Math.sin(l - lon0);
        const y = Math.cos(lat0) * Math.sin(p) - Math.sin(lat0) * Math.cos(p) * Math.cos(l - lon0);
        return auto2.pixel(Math.floor(((x + 1) / 2) * 720), Math.floor((0.5 - y) * 360));
    };
    const onWorld = (lon, lat) =>
        crs84.pixel(Math.floor((lon + 180) * 2), Math.floor((90 - lat) * 2));
    const places = {
        Germany: [10, 50],
        Atlantic: [-20, 45],
        Sahara: [10, 25],
        'Black Sea': [34, 43.5],
    };
    for (const [name, [lon, lat]] of Object.entries(places)) {
        if (onGlobe(lon, lat).join() !== onWorld(lon, lat).join())
            assert.fail(`${name} on the globe is not as on the world (pictures in ${kept()})`);
    }
    const corner = auto2.pixel(2, 2).join();
    if ([[10, 50], [-20, 45]].some(([lon, lat]) => onWorld(lon, lat).join() === corner))
        assert.fail(`the globe's corner is land or sea (pictures in ${kept()})`);

    // GetFeatureInfo at each place, in each format, names the granules whose footprints hold it.
    const want = { onlyA: ['A1'], bothAB: ['A1', 'B2'], acrossC: ['C3'], none: [] };
    for (const [format, found] of Object.entries(read.info))
        assert.deepEqual(found, want, `GetFeatureInfo in ${format}`);

    assert.equal(read.badCrs.raised, 'ServiceException', JSON.stringify(read.badCrs));
    assert.match(read.badCrs.message, /CRS/, 'the report is about the CRS');
});

// Web Mercator's y of a latitude (degrees), on a world of circumference 1.
const mercatorY = (lat) => Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360)) / (2 * Math.PI);
// And the latitude of such a y.
const mercatorLat = (y) => (Math.atan(Math.sinh(2 * Math.PI * y)) * 180) / Math.PI;

// Tile z/x/y of the tile cache (row 0 at the top) against our geographic picture of the same
// place, fine enough that each tile pixel has its own: each tile pixel is land or sea as our
// picture has the place Web Mercator puts there. The same pixels read as if the tile were spaced
// evenly in latitude agree far less, so the check tells the projections apart. The tiles: the
// eastern half of the northern hemisphere (zoom 1, where a meta tile of the whole world would be
// served stretched), and Europe (zoom 3).
test('MapProxy serves EPSG:3857 tiles of our map where Web Mercator puts it', async () => {
    for (const [z, x, y] of [
        [1, 1, 0],
        [3, 4, 2],
    ]) {
        const n = 2 ** z;
        const west = (x / n) * 360 - 180;
        const east = ((x + 1) / n) * 360 - 180;
        const north = mercatorLat(0.5 - y / n);
        const south = mercatorLat(0.5 - (y + 1) / n);
        const name = `tile ${z}/${x}/${y}`;
        const tileUrl = new URL(`wmts/zelmaps/webmercator/${z}/${x}/${y}.png`, server.tiles);
        const tile = await fetchPng(tileUrl);
        // The same tile as web maps' XYZ numbering asks it, and as TMS does: its global-mercator
        // profile starts with 2 × 2 tiles at level 0, row 0 at the bottom.
        for (const other of [
            `tiles/zelmaps/webmercator/${z}/${x}/${y}.png`,
            `tms/1.0.0/zelmaps/webmercator/${z - 1}/${x}/${n - 1 - y}.png`,
        ]) {
            const same = await fetchPng(new URL(other, server.tiles));
            assert.ok(same.bytes.equals(tile.bytes), `${other} is ${name}`);
        }
        assert.deepEqual([tile.width, tile.height], [256, 256], name);

        const width = 1024;
        const height = Math.round((width * (north - south)) / (east - west));
        const bbox = [west, south, east, north];
        const ours = await fetchPng(
            getMapUrl(server, { layers: 'land', crs: 'CRS:84', bbox, width, height }),
        );
        const ourPixel = (lon, lat) =>
            ours.pixel(
                Math.min(width - 1, Math.floor(((lon - west) / (east - west)) * width)),
                Math.min(height - 1, Math.floor(((north - lat) / (north - south)) * height)),
            );
        // Land and sea as our picture paints them: Germany and the North Sea are in both.
        const land = ourPixel(10, 51);
        const sea = ourPixel(3, 55);
        assert.notDeepEqual(land.slice(0, 3), sea.slice(0, 3), 'land and sea differ');
        // A pixel near the land colour or the sea colour is that; any other (a line of the
        // tile's other layers, or a mixture the resampling made) is left out.
        const kind = (p) => {
            const d = (q) => (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 + (p[2] - q[2]) ** 2;
            return d(land) < 400 ? 'land' : d(sea) < 400 ? 'sea' : null;
        };

        const yNorth = mercatorY(north);
        const ySouth = mercatorY(south);
        let mercator = 0;
        let even = 0;
        let read = 0;
        for (let row = 0; row < 256; row++) {
            const lat = mercatorLat(yNorth - ((row + 0.5) / 256) * (yNorth - ySouth));
            const evenLat = north - ((row + 0.5) / 256) * (north - south);
            for (let col = 0; col < 256; col++) {
                const lon = west + ((col + 0.5) / 256) * (east - west);
                const t = kind(tile.pixel(col, row));
                if (!t) continue;
                read++;
                if (t === kind(ourPixel(lon, lat))) mercator++;
                if (t === kind(ourPixel(lon, evenLat))) even++;
            }
        }
        assert.ok(read > 65536 / 2, `${name}: most of the tile is land or sea (${read} pixels)`);
        const [m, e] = [mercator / read, even / read];
        const percent = (v) => `${(100 * v).toFixed(1)} %`;
        const shown = `of ${read} pixels: Mercator ${percent(m)}, even ${percent(e)}`;
        assert.ok(m > 0.97, `${name}: the tile and our map agree at too few pixels: ${shown}`);
        assert.ok(e < m - 0.05, `${name}: an even spacing agrees nearly as well: ${shown}`);
    }
});

// A web map asks for a screenful of tiles at once: every tile of zoom 3 (64, nearly all new),
// all together, each a whole picture of the cache's size.
test('MapProxy answers many tiles asked at once', async () => {
    const asks = [];
    for (let x = 0; x < 8; x++)
        for (let y = 0; y < 8; y++)
            asks.push(fetchPng(new URL(`wmts/zelmaps/webmercator/3/${x}/${y}.png`, server.tiles)));
    const tiles = await Promise.allSettled(asks);
    const failed = tiles.filter((t) => t.status === 'rejected').map((t) => t.reason.message);
    assert.deepEqual(failed, [], `tiles refused:\n${failed.slice(0, 3).join('\n')}`);
    for (const { value } of tiles) assert.deepEqual([value.width, value.height], [256, 256]);
});

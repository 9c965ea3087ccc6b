// numberMatched of the STAC API equals zelsearch's total for the same selection, through the
// server (lighttpd), on the catalogue in the root's SQLite file and on PostgreSQL: the two
// programs read one catalogue through one search, so a count that differs is a selection that
// the API translates wrongly (a bbox across 180 degrees, a collapsed box, a time bound). A polygon,
// which zelsearch does not take, is counted between the totals of a band inside and around it.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { makeCatalogue, startPostgres } from './lib/server.mjs';
import { CATALOGUE_DAYS, fetchJson, postJson, startStacServer } from './stac_server.mjs';

// A selection as the API asks it (GET query, or a POST body, or a path under the base) and as
// zelsearch asks it.
const T0 = '2025-01-01T06:00:00Z';
const T1 = '2025-01-01T12:00:00Z';
const SELECTIONS = [
    ['the whole world', { get: 'bbox=-180,-90,180,90' }, 'srect=-180,-90,180,90'],
    ['a box', { get: 'bbox=-10,40,20,60' }, 'srect=-10,40,20,60'],
    ['a box across 180 degrees', { get: 'bbox=170,-20,-170,20' }, 'srect=170,-20,-170,20'],
    ['a box collapsed to a meridian', { get: 'bbox=10,0,10,30' }, 'srect=10,0,10,30'],
    ['a box collapsed to a point', { get: 'bbox=10,10,10,10' }, 'srect=10,10,10,10'],
    ['a box with heights', { get: 'bbox=-10,40,-100,20,60,100' }, 'srect=-10,40,20,60'],
    [
        'a box, a time interval and a collection',
        { get: `bbox=-60,-60,60,60&datetime=${T0}/${T1}&collections=imager-swath` },
        `srect=-60,-60,60,60&start=${T0}&end=${T1}&collection=imager-swath`,
    ],
    [
        'an interval open at its end',
        { get: `datetime=${T1}/..` },
        `srect=-180,-90,180,90&start=${T1}`,
    ],
    [
        'an interval open at its start',
        { get: `datetime=../${T0}` },
        `srect=-180,-90,180,90&end=${T0}`,
    ],
    ['an instant', { get: `datetime=${T1}` }, `srect=-180,-90,180,90&start=${T1}&end=${T1}`],
    // T1 in lower case an hour east of UTC; a client encodes the offset's sign.
    [
        'an instant with an offset',
        { get: 'datetime=2025-01-01t13:00:00%2B01:00' },
        `srect=-180,-90,180,90&start=${T1}&end=${T1}`,
    ],
    [
        'two collections',
        { get: 'bbox=-30,-30,30,30&collections=imager-swath,profiler-track' },
        'srect=-30,-30,30,30&collection=imager-swath&collection=profiler-track',
    ],
    [
        "a collection's items in a box",
        { path: 'collections/daily-tiles/items?bbox=-30,-30,30,30' },
        'srect=-30,-30,30,30&collection=daily-tiles',
    ],
    [
        'a box by POST',
        { post: { bbox: [170, -20, -170, 20], collections: ['imager-swath'] } },
        'srect=170,-20,-170,20&collection=imager-swath',
    ],
    [
        'a point by POST',
        { post: { intersects: { type: 'Point', coordinates: [5, 45] } } },
        'spoint=5,45',
    ],
    [
        'points, one by 180 degrees',
        {
            post: {
                intersects: {
                    type: 'MultiPoint',
                    coordinates: [
                        [5, 45],
                        [100, -10],
                        [179.5, 0],
                    ],
                },
            },
        },
        'spoint=5,45&spoint=100,-10&spoint=179.5,0',
    ],
];

// A polygon's edges run straight in longitude and latitude (RFC 7946), which the search follows
// within a hundredth of a degree, so a polygon drawn as a rectangle finds what lies between a band
// a tenth of a degree inside it and one a tenth around it: zelsearch's counts in those bands bound
// its numberMatched. A ring must be split at 180 degrees to cross it; unsplit, its edge from 170
// to -160 runs the long way round, through 0.
const ring = (w, s, e, n) => [
    [
        [w, s],
        [e, s],
        [e, n],
        [w, n],
        [w, s],
    ],
];
const POLYGONS = [
    [
        'a polygon in the north',
        { type: 'Polygon', coordinates: ring(-10, 40, 20, 60) },
        'srect=-9.9,40.1,19.9,59.9',
        'srect=-10.1,39.9,20.1,60.1',
    ],
    [
        'a polygon across 180 degrees, split there',
        {
            type: 'MultiPolygon',
            coordinates: [ring(170, -60, 180, -40), ring(-180, -60, -160, -40)],
        },
        'srect=170.1,-59.9,-160.1,-40.1',
        'srect=169.9,-60.1,-159.9,-39.9',
    ],
    [
        'a polygon from 170 to -160 degrees, unsplit',
        { type: 'Polygon', coordinates: ring(170, -60, -160, -40) },
        'srect=-159.9,-59.9,169.9,-40.1',
        'srect=-160.1,-60.1,170.1,-39.9',
    ],
];

async function compareCounts(server) {
    const wrong = [];
    for (const [what, ask, zelsearch] of SELECTIONS) {
        const search = new URL('search', server.stac);
        let answer;
        if (ask.post) answer = await postJson(search, ask.post);
        else if (ask.path) answer = await fetchJson(new URL(ask.path, server.stac));
        else answer = await fetchJson(`${search}?${ask.get}`);
        const expected = await fetchJson(
            new URL(`cgi-bin/zelsearch?${zelsearch}&limit=1`, server.url),
        );
        assert.equal(expected.status, 200, `zelsearch?${zelsearch}: ${expected.text}`);
        if (answer.status !== 200) wrong.push(`${what}: status ${answer.status} ${answer.text}`);
        else if (!answer.json) wrong.push(`${what}: not JSON: ${answer.text.slice(0, 200)}`);
        else if (answer.json.numberMatched !== expected.json.total)
            wrong.push(
                `${what}: numberMatched ${answer.json.numberMatched}, total ${expected.json.total}`,
            );
    }
    assert.deepEqual(wrong, [], wrong.join('\n'));
}

async function comparePolygons(server) {
    const wrong = [];
    const total = async (q) => {
        const a = await fetchJson(new URL(`cgi-bin/zelsearch?${q}&limit=1`, server.url));
        assert.equal(a.status, 200, `zelsearch?${q}: ${a.text}`);
        return a.json.total;
    };
    for (const [what, polygon, inner, outer] of POLYGONS) {
        const byGet = `intersects=${encodeURIComponent(JSON.stringify(polygon))}`;
        const [least, most] = [await total(inner), await total(outer)];
        assert.ok(least > 0, `${inner} finds granules to count`);
        for (const answer of [
            await postJson(new URL('search', server.stac), { intersects: polygon }),
            await fetchJson(new URL(`search?${byGet}`, server.stac)),
        ]) {
            const n = answer.json?.numberMatched;
            if (!(n >= least && n <= most))
                wrong.push(
                    `${what}: numberMatched ${n}, not from ${least} to ${most} (${answer.url})`,
                );
        }
    }
    assert.deepEqual(wrong, [], wrong.join('\n'));
}

describe('numberMatched equals zelsearch total', () => {
    describe('on the SQLite catalogue', () => {
        let server;
        before(async () => {
            server = await startStacServer({ server: 'lighttpd' });
        });
        after(async () => {
            if (server) await server.stop();
        });
        test('the same counts', () => compareCounts(server));
        test('polygons between bands', () => comparePolygons(server));
    });

    describe('on PostgreSQL', () => {
        let pg;
        let server;
        before(async () => {
            pg = startPostgres();
            makeCatalogue(pg.dsn, String(CATALOGUE_DAYS));
            server = await startStacServer({ server: 'lighttpd', catalogueDsn: pg.dsn });
        });
        after(async () => {
            if (server) await server.stop();
            if (pg) pg.stop();
        });
        test('the same counts', () => compareCounts(server));
        test('polygons between bands', () => comparePolygons(server));
    });
});

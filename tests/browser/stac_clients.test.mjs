// The STAC API read by clients we did not write: stac-js (npm), Debian's OWSLib through its OGC
// API Features client and GDAL's ogrinfo through its OAPIF driver, each against lighttpd. The
// three servers are first shown to give the same answers, so that one server suffices for them.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import create from 'stac-js';
import { findProgram, SERVERS, startBalanced } from './lib/server.mjs';
import { fetchJson, link, postJson, putCatalogue, startStacServer } from './stac_server.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// Debian's interpreter, which holds python3-owslib (another python3 may come first on PATH).
const PYTHON = process.env.ZEL_DEBIAN_PYTHON || '/usr/bin/python3';

const servers = {};
before(async () => {
    for (const name of SERVERS) servers[name] = await startStacServer({ server: name });
});
after(async () => {
    for (const s of Object.values(servers)) await s.stop();
});
const stac = () => servers.lighttpd.stac;

// A collection and a page of its items, as the API lists them.
async function firstCollection(id) {
    const landing = (await fetchJson(stac())).json;
    const collections = (await fetchJson(link(landing, 'data').href)).json.collections;
    const collection = id ? collections.find((c) => c.id === id) : collections[0];
    assert.ok(collection, `collection ${id} is listed`);
    return { landing, collections, collection };
}

test('the three servers give the same answers, byte for byte', async () => {
    const { collection } = await firstCollection();
    const items = `collections/${collection.id}/items`;
    const item = (await fetchJson(new URL(`${items}?limit=1`, stac()))).json.features[0].id;
    const asks = [
        ['GET', ''],
        ['GET', 'conformance'],
        ['GET', 'collections'],
        ['GET', `collections/${collection.id}`],
        ['GET', `${items}?limit=3`],
        ['GET', `${items}/${item}`],
        ['GET', 'search?bbox=-10,40,20,60&limit=3'],
        ['POST', 'search', { bbox: [170, -30, -170, 30], limit: 3 }],
        ['GET', 'search?bbox=1,2,3'],
        ['GET', `${items}/no-such-item`],
    ];
    const desc = link((await fetchJson(stac())).json, 'service-desc');
    assert.ok(desc, 'the landing page links its OpenAPI document');
    asks.push(['GET', new URL(desc.href).pathname.replace(/^\/stac\//, '')]);
    const differ = [];
    for (const [method, p, body] of asks) {
        const seen = {};
        for (const [name, s] of Object.entries(servers)) {
            const url = new URL(p, s.stac).href;
            const a = method === 'POST' ? await postJson(url, body) : await fetchJson(url);
            // Links are absolute, so each server's own address is set aside. nginx names the
            // charset of every JSON answer, as its configuration does for the page's own JSON;
            // the type is otherwise the program's.
            seen[name] = {
                status: a.status,
                type: a.type.replace(/; charset=utf-8$/, ''),
                text: a.text.split(new URL(s.url).host).join('HOST'),
            };
        }
        for (const name of SERVERS.slice(1)) {
            const [a, b] = [seen[name], seen.lighttpd];
            if (a.status !== b.status || a.type !== b.type)
                differ.push(
                    `${method} /stac/${p}: ${name} ${a.status} ${a.type}, ` +
                        `lighttpd ${b.status} ${b.type}`,
                );
            if (a.text !== b.text) {
                let at = 0;
                while (a.text[at] === b.text[at]) at++;
                const around = (t) => JSON.stringify(t.slice(Math.max(0, at - 40), at + 40));
                differ.push(
                    `${method} /stac/${p}: ${name} ${around(a.text)}, lighttpd ${around(b.text)}`,
                );
            }
        }
    }
    assert.deepEqual(differ, [], differ.join('\n'));
});

// Follows the links of relation rel (next or prev) with stac-js, from the page `answer` (asked
// with requestBody when by POST) until a page has none. Returns the ids of each page in the order
// read, the links followed, and the last page with the body that asked it.
async function walk(answer, rel, requestBody) {
    const pages = [];
    const followed = [];
    for (;;) {
        assert.ok(pages.length < 1000, 'a search ends');
        assert.equal(answer.status, 200, `${answer.url}: ${answer.text.slice(0, 200)}`);
        const page = create(answer.json, false);
        assert.equal(page.getObjectType(), 'ItemCollection', answer.url);
        const items = page.getAll();
        assert.equal(answer.json.numberReturned, items.length, `numberReturned of ${answer.url}`);
        assert.ok(
            items.every((item) => item.getObjectType() === 'Item'),
            `${answer.url} lists Items`,
        );
        pages.push(items.map((item) => item.id));
        const to = page.getPaginationLinks()[rel];
        if (!to) return { pages, followed, last: answer, body: requestBody };
        followed.push(to.getAbsoluteUrl());
        if ((to.method || 'GET').toUpperCase() === 'POST') {
            requestBody = to.merge ? { ...requestBody, ...to.body } : to.body;
            answer = await postJson(to.getAbsoluteUrl(), requestBody);
        } else answer = await fetchJson(to.getAbsoluteUrl());
    }
}

// Pages through a search from its first page to the last: the ids read, the first page's
// numberMatched and what walk gives.
async function pageThrough(first, requestBody) {
    const forward = await walk(first, 'next', requestBody);
    return { ids: forward.pages.flat(), matched: first.json?.numberMatched, ...forward };
}

test('stac-js reads the landing page and pages through a search to its end and back', async () => {
    const landingAnswer = await fetchJson(stac());
    const landing = create(landingAnswer.json, false);
    landing.setAbsoluteUrl(stac());
    assert.equal(landing.getObjectType(), 'Catalog');
    assert.ok(landing.getApiCollectionsLink(), 'stac-js finds the collections');

    const collectionsLink = landing.getApiCollectionsLink().getAbsoluteUrl();
    const collections = create((await fetchJson(collectionsLink)).json, false);
    assert.equal(collections.getObjectType(), 'CollectionCollection');
    for (const c of collections.getAll()) {
        const [w, s, e, n] = c.getBoundingBox();
        assert.ok(s >= -90 && n <= 90 && s <= n && w >= -180 && e <= 180, `${c.id} bbox`);
        // The catalogue knows when its granules begin and end, so neither end is open.
        const [start, end] = c.getTemporalExtent() || [];
        assert.ok(start && end && start <= end, `${c.id}: stac-js reads no temporal extent`);
    }

    // stac-js takes only search links typed as GeoJSON, the two methods alike.
    const getLink = landing.getSearchLink('GET');
    const postLink = landing.getSearchLink('POST');
    assert.ok(getLink, 'stac-js finds the GET search link');
    assert.ok(postLink, 'stac-js finds the POST search link');

    const byGet = new URL(getLink.getAbsoluteUrl());
    byGet.search = 'bbox=-60,-60,60,60&limit=25';
    const got = await pageThrough(await fetchJson(byGet));
    assert.ok(got.matched > 50, `several pages (${got.matched} matched)`);
    assert.equal(got.ids.length, got.matched, 'items read by GET equal numberMatched');
    assert.equal(new Set(got.ids).size, got.ids.length, 'no item is read twice');

    const body = { bbox: [-60, -60, 60, 60], limit: 40 };
    const posted = await pageThrough(await postJson(postLink.getAbsoluteUrl(), body), body);
    assert.deepEqual(posted.ids, got.ids, 'POST pages give the items of GET pages, in order');

    // Back from the last page to the first, each page as it was on the way there.
    for (const [how, read] of [
        ['GET', got],
        ['POST', posted],
    ]) {
        const back = await walk(read.last, 'prev', read.body);
        assert.deepEqual(back.pages, [...read.pages].reverse(), `prev pages by ${how}`);
    }
});

test('behind the load balancer, every link leads back through it', async () => {
    const balanced = await startBalanced({ count: 2, server: 'lighttpd' });
    try {
        for (const b of balanced.backends)
            putCatalogue(path.join(b.root, 'data', 'catalogue.sqlite'));
        const base = new URL('stac/', balanced.url).href;
        const landing = (await fetchJson(base)).json;
        const elsewhere = landing.links.filter((l) => !l.href.startsWith(base));
        assert.deepEqual(elsewhere, [], `landing page links not through ${base}`);
        const search = new URL(create(landing, false).getSearchLink('GET').getAbsoluteUrl());
        search.search = 'bbox=-60,-60,60,60&limit=100';
        const read = await pageThrough(await fetchJson(search));
        assert.ok(read.followed.length > 1, 'several pages');
        assert.deepEqual(
            read.followed.filter((href) => !href.startsWith(base)),
            [],
            'next links through the balancer',
        );
        assert.equal(read.ids.length, read.matched);
    } finally {
        await balanced.stop();
    }
});

test("OWSLib's OGC API Features client lists the collections and reads items of one", async () => {
    const { landing, collections, collection } = await firstCollection();
    const r = spawnSync(PYTHON, [path.join(HERE, 'stac_owslib.py'), stac(), collection.id, '5'], {
        encoding: 'utf8',
        timeout: 60000,
    });
    assert.equal(r.status, 0, `OWSLib (${PYTHON}): ${r.error?.message ?? ''}${r.stderr}`);
    const read = JSON.parse(r.stdout);
    assert.deepEqual(read.conformsTo, landing.conformsTo);
    assert.ok(read.openapiPaths.includes('/search'), `OpenAPI paths ${read.openapiPaths}`);
    assert.deepEqual(
        read.collections,
        collections.map((c) => c.id),
    );
    assert.deepEqual(read.collection, collection);
    const page = (await fetchJson(new URL(`collections/${collection.id}/items?limit=5`, stac())))
        .json;
    assert.deepEqual(
        read.items,
        page.features.map((f) => f.id),
    );
    assert.equal(read.numberMatched, page.numberMatched);
    assert.deepEqual(read.item, page.features[0]);
    const { bbox, datetime, numberMatched } = read.selected;
    const selected = await fetchJson(
        new URL(`collections/${collection.id}/items?bbox=${bbox}&datetime=${datetime}`, stac()),
    );
    assert.ok(selected.json.numberMatched > 0, `items in ${bbox} at ${datetime}`);
    assert.equal(numberMatched, selected.json.numberMatched, 'OWSLib selects as the API does');
});

// Runs ogrinfo on the API; its output, or a failure naming what it said.
function ogrinfo(args) {
    const program = findProgram('ogrinfo');
    assert.ok(program, "ogrinfo is missing (./zel test installs Debian's gdal-bin)");
    const r = spawnSync(program, ['-ro', '--config', 'GDAL_HTTP_TIMEOUT', '30', ...args], {
        encoding: 'utf8',
        timeout: 120000,
    });
    assert.equal(r.status, 0, `ogrinfo ${args.join(' ')}:\n${r.error?.message ?? ''}${r.stderr}`);
    return r.stdout;
}

// The numbers of a WKT text or GeoJSON coordinates, in order.
const numbers = (v) =>
    Array.isArray(v)
        ? v.flat(Infinity)
        : String(v)
              .match(/-?[\d.]+(e-?\d+)?/g)
              .map(Number);

test("GDAL's OGC API Features driver reads a collection's items", async () => {
    const { collection } = await firstCollection('profiler-track');
    const all = await fetchJson(new URL(`collections/${collection.id}/items?limit=10000`, stac()));
    const items = all.json.features;
    assert.ok(items.length > 0 && items.length === all.json.numberMatched, 'all items in one page');

    const source = `OAPIF:${stac()}`;
    const summary = ogrinfo(['-so', source, collection.id]);
    assert.match(summary, new RegExp(`Feature Count: ${items.length}\\n`), summary);
    // A box the driver passes on as bbox, counted as the API counts it.
    const box = ['-10', '40', '20', '60'];
    const inBox = await fetchJson(
        new URL(`collections/${collection.id}/items?bbox=${box}&limit=1`, stac()),
    );
    assert.ok(inBox.json.numberMatched > 0, `${collection.id} has items in ${box}`);
    const boxed = ogrinfo(['-so', '-spat', ...box, source, collection.id]);
    assert.match(boxed, new RegExp(`Feature Count: ${inBox.json.numberMatched}\\n`), boxed);
    assert.match(summary, /^start_datetime: DateTime/m, `the items' start times are a field`);

    // Every feature, its id, start time and geometry, as the driver read them page by page.
    const dump = ogrinfo(['-q', '-oo', 'PAGE_SIZE=7', source, collection.id]);
    const features = dump.split(/^OGRFeature\(.*\):\d+\n/m).slice(1);
    assert.equal(features.length, items.length, 'features read through the pages');
    features.forEach((text, i) => {
        const item = items[i];
        const id = /^ {2}id \(String\) = (.*)$/m.exec(text)?.[1];
        assert.equal(id, item.id, `feature ${i}`);
        const start = /^ {2}start_datetime \(DateTime\) = (.*)$/m.exec(text)?.[1];
        assert.equal(
            start?.replace(/\//g, '-').replace(' ', 'T').replace(/\+00$/, 'Z'),
            item.properties.start_datetime,
            `start of ${id}`,
        );
        const wkt = /^ {2}((MULTI)?POLYGON .*)$/m.exec(text)?.[1];
        assert.ok(wkt, `${id} has a polygon: ${text}`);
        assert.equal(wkt.split(' ')[0], item.geometry.type.toUpperCase(), `${id} geometry type`);
        const got = numbers(wkt);
        const want = numbers(item.geometry.coordinates);
        assert.equal(got.length, want.length, `${id} coordinates`);
        got.forEach((v, k) => assert.ok(Math.abs(v - want[k]) < 1e-9, `${id} coordinate ${k}`));
    });
});

// The STAC API under a real web server (ZEL_SERVER: lighttpd, nginx or Apache): every answer a
// client can reach from the landing page, and the error bodies of bad requests, validated
// offline against the STAC 1.0.0 JSON Schemas and the STAC API's OpenAPI schemas (ajv) and by
// stac-node-validator, with the status and content type the standard gives each; the Items'
// thumbnails are pictures the same server draws, and a broken installation's 500 passes through
// the server as the program's JSON body.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
    ANSWER_KINDS,
    nodeValidatorProblems,
    openApiProblems,
    schemaProblems,
} from './stac_schemas.mjs';
import { fetchAnswer } from './lib/server.mjs';
import { fetchJson, link, postJson, startStacServer } from './stac_server.mjs';

let server;
before(async () => {
    server = await startStacServer();
});
after(async () => {
    if (server) await server.stop();
});

const JSON_TYPE = /^application\/json\b/;
const GEOJSON_TYPE = /^application\/geo\+json\b/;
const OPENAPI_TYPE = 'application/vnd.oai.openapi+json;version=3.0';
// The content type of each kind of answer.
const TYPES = {
    landing: JSON_TYPE,
    conformance: JSON_TYPE,
    collections: JSON_TYPE,
    collection: JSON_TYPE,
    items: GEOJSON_TYPE,
    item: GEOJSON_TYPE,
    error: JSON_TYPE,
};
// The kinds that are STAC objects or lists of them, which stac-node-validator reads.
const STAC_KINDS = new Set(['landing', 'collection', 'collections', 'item', 'items']);

// Checks one answer against its status, content type and schemas; returns what is wrong, each
// line naming the request.
async function answerProblems(kind, answer, status = 200) {
    assert.ok(ANSWER_KINDS.includes(kind), kind);
    const where = `${answer.method || 'GET'} ${answer.url} (${kind})`;
    const out = [];
    if (answer.status !== status) out.push(`${where}: status ${answer.status}, not ${status}`);
    if (!TYPES[kind].test(answer.type)) out.push(`${where}: content type "${answer.type}"`);
    if (answer.json === undefined)
        return [...out, `${where}: not JSON: ${answer.text.slice(0, 200)}`];
    for (const p of schemaProblems(kind, answer.json)) out.push(`${where}: ${p}`);
    if (STAC_KINDS.has(kind))
        for (const p of await nodeValidatorProblems(answer.json))
            out.push(`${where}: stac-node-validator: ${p}`);
    return out;
}

// Follows a link as a client does: GET its href, or POST its body merged into the request's
// when the link says so.
function follow(l, requestBody) {
    if ((l.method || 'GET').toUpperCase() !== 'POST') return fetchJson(l.href);
    const body = l.merge ? { ...requestBody, ...l.body } : l.body;
    return postJson(l.href, body).then((a) => Object.assign(a, { method: 'POST', body }));
}

test('every answer reachable from the landing page is valid STAC', async () => {
    const problems = [];
    const expect = async (kind, answer, status) => {
        problems.push(...(await answerProblems(kind, answer, status)));
        return answer.json;
    };
    const missing = (doc, rel, method) => {
        const l = link(doc, rel, method);
        if (!l)
            problems.push(`${doc?.id ?? 'answer'}: no ${method ? `${method} ` : ''}link "${rel}"`);
        return l;
    };

    const landing = await expect('landing', await fetchJson(server.stac));
    assert.ok(landing, `no landing page at ${server.stac}`);
    // conformance, service-desc and data are followed below.
    for (const rel of ['self', 'root']) missing(landing, rel);

    const conformanceLink = missing(landing, 'conformance');
    if (conformanceLink) {
        const conformance = await expect('conformance', await fetchJson(conformanceLink.href));
        assert.deepEqual(
            [...(conformance?.conformsTo || [])].sort(),
            [...landing.conformsTo].sort(),
            'the landing page and /conformance name the same classes',
        );
    }

    const desc = missing(landing, 'service-desc');
    if (desc) {
        const openapi = await fetchJson(desc.href);
        assert.equal(desc.type, OPENAPI_TYPE, 'the service-desc link says what it links to');
        assert.equal(openapi.type, OPENAPI_TYPE, `content type of ${desc.href}`);
        assert.match(String(openapi.json?.openapi), /^3\.0\.\d+$/, 'an OpenAPI 3.0 document');
        problems.push(...openApiProblems(openapi.json).map((p) => `${desc.href}: ${p}`));
        // Every endpoint is described, whatever its path parameters are called.
        const paths = Object.keys(openapi.json.paths || {}).map((p) =>
            p.replace(/\{[^}]*\}/g, '{}'),
        );
        for (const p of [
            '/',
            '/conformance',
            '/collections',
            '/collections/{}',
            '/collections/{}/items',
            '/collections/{}/items/{}',
            '/search',
        ])
            assert.ok(paths.includes(p), `the OpenAPI document describes ${p} (it has ${paths})`);
        for (const method of ['get', 'post'])
            assert.ok(
                Object.entries(openapi.json.paths).some(
                    ([p, ops]) => p === '/search' && ops[method],
                ),
                `the OpenAPI document describes ${method.toUpperCase()} /search`,
            );
    }

    const dataLink = missing(landing, 'data');
    const collections = dataLink
        ? await expect('collections', await fetchJson(dataLink.href))
        : null;
    assert.ok(collections?.collections?.length >= 3, 'the three simulated collections are listed');
    for (const listed of collections.collections) {
        const self = missing(listed, 'self');
        if (self) {
            const one = await expect('collection', await fetchJson(self.href));
            assert.deepEqual(
                [one?.id, one?.extent],
                [listed.id, listed.extent],
                `/collections and ${self.href} describe it alike`,
            );
        }
        const itemsLink = missing(listed, 'items');
        if (!itemsLink) continue;
        const page = await expect('items', await fetchJson(itemsLink.href));
        if (!page?.features?.length) {
            problems.push(`${itemsLink.href}: no items`);
            continue;
        }
        const itemSelf = missing(page.features[0], 'self');
        if (itemSelf) {
            const item = await expect('item', await fetchJson(itemSelf.href));
            assert.deepEqual(item, page.features[0], `${itemSelf.href} is the item its page lists`);
        }
        // The thumbnail is a picture this server draws.
        const thumbnail = page.features[0].assets?.thumbnail;
        if (thumbnail) {
            const picture = await fetchAnswer(thumbnail.href);
            if (picture.status !== 200 || !/^image\/gif$/.test(picture.type))
                problems.push(`thumbnail ${thumbnail.href}: ${picture.status} ${picture.type}`);
            else if (picture.body.subarray(0, 4).toString('latin1') !== 'GIF8')
                problems.push(`thumbnail ${thumbnail.href}: not a GIF`);
        }
        const next = link(page, 'next');
        if (next) await expect('items', await follow(next));
    }

    const searchGet = missing(landing, 'search', 'GET');
    if (searchGet) {
        const url = new URL(searchGet.href);
        url.search = 'bbox=-10,40,20,60&datetime=2025-01-01T00:00:00Z/..&limit=7';
        const page = await expect('items', await fetchJson(url));
        const next = missing(page, 'next');
        if (next) {
            const second = await expect('items', await follow(next));
            missing(second, 'prev');
        }
    }
    const searchPost = missing(landing, 'search', 'POST');
    if (searchPost) {
        const body = { bbox: [170, -30, -170, 30], limit: 4 };
        const first = Object.assign(await postJson(searchPost.href, body), { method: 'POST' });
        const page = await expect('items', first);
        const next = missing(page, 'next', 'POST');
        if (next) await expect('items', await follow(next, body));
    }
    assert.deepEqual(problems, [], `answers that are not valid STAC:\n${problems.join('\n')}`);
});

test('bad requests get a JSON error body with the status the standard gives', async () => {
    const landing = (await fetchJson(server.stac)).json;
    const collections = (await fetchJson(link(landing, 'data').href)).json.collections;
    const collection = collections[0].id;
    const search = new URL('search', server.stac).href;
    const get = (p) => () => fetchJson(new URL(p, server.stac));
    const post = (body) => () =>
        postJson(search, body).then((a) => Object.assign(a, { method: 'POST' }));
    // what is asked, how, the status, and a word the description names the fault by.
    const cases = [
        ['a bbox of three numbers', get('search?bbox=1,2,3'), 400, /bbox/],
        ['a bbox that is not numbers', get('search?bbox=a,b,c,d'), 400, /bbox/],
        ['a limit that is not a number', get('search?limit=ten'), 400, /limit/],
        ['a limit of 0', get('search?limit=0'), 400, /limit/],
        ['a datetime that is no time', get('search?datetime=yesterday'), 400, /datetime/],
        [
            'bbox with intersects',
            post({ bbox: [0, 0, 1, 1], intersects: { type: 'Point', coordinates: [0, 0] } }),
            400,
            /bbox|intersects/,
        ],
        ['a body that is not JSON', post('{"bbox": [0, 0,'), 400, /JSON|body/i],
        ['a body that is not an object', post('[1, 2]'), 400, /JSON|body|object/i],
        ['an unknown collection', get('collections/no-such-collection'), 404, /no-such-collection/],
        [
            'the items of an unknown collection',
            get('collections/no-such-collection/items'),
            404,
            /no-such-collection/,
        ],
        [
            'an unknown item',
            get(`collections/${collection}/items/no-such-item`),
            404,
            /no-such-item/,
        ],
        ['an unknown path', get('nowhere'), 404, /nowhere/],
        [
            'a method the API does not take',
            () => fetchJson(search, { method: 'DELETE' }),
            405,
            /DELETE/,
        ],
    ];
    const problems = [];
    for (const [what, ask, status, word] of cases) {
        const answer = await ask();
        const found = await answerProblems('error', answer, status);
        if (answer.json && !word.test(String(answer.json.description)))
            found.push(`the description "${answer.json.description}" does not name ${word}`);
        problems.push(...found.map((p) => `${what}: ${p}`));
    }
    assert.deepEqual(problems, [], problems.join('\n'));
});

test('a missing or damaged catalogue is a JSON error body with status 500', async (t) => {
    const catalogue = path.join(server.root, 'data', 'catalogue.sqlite');
    fs.renameSync(catalogue, `${catalogue}.kept`);
    t.after(() => fs.renameSync(`${catalogue}.kept`, catalogue));
    const problems = [];
    for (const [what, lay] of [
        ['missing', () => fs.rmSync(catalogue, { force: true })],
        ['damaged', () => fs.writeFileSync(catalogue, 'not a catalogue')],
    ]) {
        lay();
        for (const p of ['', 'collections', 'search?bbox=0,0,1,1']) {
            const found = await answerProblems(
                'error',
                await fetchJson(new URL(p, server.stac)),
                500,
            );
            problems.push(...found.map((f) => `a ${what} catalogue: ${f}`));
        }
    }
    assert.deepEqual(problems, [], problems.join('\n'));
});

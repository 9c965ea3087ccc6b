// The offline validators themselves (stac_schemas.mjs), without a server: the standard's own
// examples pass, and each fault below is caught, by ajv and, for STAC objects, by
// stac-node-validator. A validator whose references did not resolve to the local files, or that
// passed everything, would let every server test below pass unseen.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import YAML from 'yaml';
import {
    SCHEMA_DIR,
    nodeValidatorProblems,
    openApiProblems,
    schemaProblems,
} from './stac_schemas.mjs';

const readYaml = (name) => YAML.parse(fs.readFileSync(path.join(SCHEMA_DIR, name), 'utf8'));
const EXAMPLES = {
    items: JSON.parse(
        fs.readFileSync(
            path.join(SCHEMA_DIR, '../examples/itemcollection-sample-full.json'),
            'utf8',
        ),
    ),
    landing:
        readYaml('core/openapi.yaml').components.responses.LandingPage.content['application/json']
            .example,
    collection: readYaml('core/commons.yaml').components.schemas.collection.example,
    conformance: { conformsTo: ['https://api.stacspec.org/v1.0.0/core'] },
    error: { code: 'InvalidParameterValue', description: 'bbox: four or six numbers' },
};
EXAMPLES.item = EXAMPLES.items.features[0];
EXAMPLES.collections = { links: [], collections: [EXAMPLES.collection] };

// Whether stac-node-validator reads answers of the kind (it checks STAC objects and the members
// of lists of them, not conformance or error bodies).
const NODE_VALIDATED = new Set(['landing', 'collection', 'collections', 'item', 'items']);

test("the standard's examples pass both validators", async () => {
    for (const [kind, example] of Object.entries(EXAMPLES)) {
        assert.deepEqual(schemaProblems(kind, example), [], kind);
        if (NODE_VALIDATED.has(kind))
            assert.deepEqual(await nodeValidatorProblems(example), [], kind);
    }
});

// kind, what is wrong, the change to the kind's example that makes it wrong, and the text the
// failing schema path holds (for ajv).
const FAULTS = [
    ['item', 'no assets', (i) => delete i.assets, 'assets'],
    ['item', 'a bbox of three numbers', (i) => (i.bbox = [1, 2, 3]), '/bbox'],
    // Found only through GeoJSON's schema, by the reference the STAC Item schema makes to it.
    [
        'item',
        'a ring of three positions',
        (i) => i.geometry.coordinates[0].splice(1, 2),
        '/geometry',
    ],
    [
        'item',
        'a datetime without its zone',
        (i) => (i.properties.datetime = '2016-05-03T13:22:30'),
        'datetime',
    ],
    [
        'item',
        'datetime null without start and end',
        (i) => (i.properties.datetime = null),
        'datetime',
    ],
    ['items', 'a negative numberMatched', (c) => (c.numberMatched = -1), '/numberMatched'],
    ['items', 'an item without links', (c) => delete c.features[0].links, 'links'],
    ['collection', 'no license', (c) => delete c.license, 'license'],
    [
        'collection',
        'an interval of one time',
        (c) => c.extent.temporal.interval[0].pop(),
        '/extent',
    ],
    ['collections', 'a collection without extent', (c) => delete c.collections[0].extent, 'extent'],
    ['landing', 'no conformsTo', (l) => delete l.conformsTo, 'conformsTo'],
    ['landing', 'a link without href', (l) => delete l.links[0].href, 'href'],
    ['conformance', 'conformsTo a text', (c) => (c.conformsTo = 'core'), '/conformsTo'],
    ['error', 'no code', (e) => delete e.code, 'code'],
];

test('each fault is caught by ajv and by stac-node-validator', async () => {
    for (const [kind, what, spoil, where] of FAULTS) {
        const answer = structuredClone(EXAMPLES[kind]);
        spoil(answer);
        const problems = schemaProblems(kind, answer);
        assert.ok(problems.length > 0, `ajv passed ${kind} with ${what}`);
        assert.match(problems.join('\n'), new RegExp(where), `${kind} with ${what}`);
        // stac-node-validator checks the STAC objects, not the parts of the API around them.
        const stacObjectFault =
            NODE_VALIDATED.has(kind) &&
            !['numberMatched', 'conformsTo'].some((w) => what.includes(w));
        if (stacObjectFault)
            assert.ok(
                (await nodeValidatorProblems(answer)).length > 0,
                `stac-node-validator passed ${kind} with ${what}`,
            );
    }
});

test('an OpenAPI document is checked by OpenAPI 3.0 and by where its references lead', () => {
    const doc = () => ({
        openapi: '3.0.3',
        info: { title: 'STAC', version: '1' },
        paths: {
            '/search': {
                get: {
                    responses: {
                        200: {
                            description: 'a page',
                            content: {
                                'application/geo+json': {
                                    schema: { $ref: '#/components/schemas/page' },
                                },
                            },
                        },
                    },
                },
            },
        },
        components: { schemas: { page: { type: 'object' } } },
    });
    assert.deepEqual(openApiProblems(doc()), []);
    const faults = [
        ['no info', (d) => delete d.info, /info/],
        [
            'an answer without description',
            (d) => delete d.paths['/search'].get.responses[200].description,
            /description|oneOf/,
        ],
        [
            'a reference to no schema',
            (d) => delete d.components.schemas.page,
            /#\/components\/schemas\/page leads nowhere/,
        ],
    ];
    for (const [what, spoil, said] of faults) {
        const d = doc();
        spoil(d);
        assert.match(openApiProblems(d).join('\n'), said, what);
    }
});

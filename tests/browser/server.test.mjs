// The installation under a real lighttpd: the programs run in their own folder, so zelworld's
// relative ../lib/conf/SETUP.dat is the root's setup file; only the programs run under
// /cgi-bin/, and nothing outside the documents folder is served.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { readGif } from './lib/gif.mjs';
import { fetchAnswer, startServer } from './lib/server.mjs';

let server;
before(async () => {
    server = await startServer();
});
after(async () => {
    if (server) await server.stop();
});

const WORLD = 'cgi-bin/zelworld?proj=plate&width=360&height=180&clat=0&clon=0';

test("zelworld finds its tile file through the root's setup file, read relative to its folder", async (t) => {
    const ok = await fetchAnswer(server.url + WORLD);
    assert.equal(ok.status, 200, ok.body.toString());
    assert.deepEqual([readGif(ok.body).width, readGif(ok.body).height], [360, 180]);

    // Point the setup file elsewhere: zelworld must follow it, so it read this very file.
    const setup = path.join(server.root, 'lib', 'conf', 'SETUP.dat');
    const saved = fs.readFileSync(setup, 'utf8');
    t.after(() => fs.writeFileSync(setup, saved));
    fs.writeFileSync(
        setup,
        saved.replace(/^VornaDistribDir .*$/m, `VornaDistribDir ${server.root}/nowhere`),
    );
    const moved = await fetchAnswer(server.url + WORLD);
    assert.equal(moved.status, 500);
    assert.match(moved.type, /^text\/plain/);
    assert.match(
        moved.body.toString(),
        new RegExp(`^Dying gasp: +couldn't open map \`${server.root}/nowhere/WDBTILE'$`, 'm'),
    );
});

test('only the installed programs run; the setup file and server files are never served', async () => {
    fs.writeFileSync(path.join(server.root, 'cgi-bin', 'notes.txt'), 'not for clients');
    const cases = [
        ['cgi-bin/notes.txt', 403],
        ['cgi-bin/', 403],
        ['lib/conf/SETUP.dat', 404],
        ['lighttpd.conf', 404],
        ['install.sh', 404],
        ['cgi-bin/nothing', 404],
    ];
    for (const [url, status] of cases) {
        const a = await fetchAnswer(server.url + url);
        assert.equal(a.status, status, url);
        assert.doesNotMatch(a.body.toString(), /not for clients|VornaDistribDir|server\.port/, url);
    }
    // The page and its pictures are served with their types.
    for (const [url, type] of [
        ['', /^text\/html/],
        ['js/geo.js', /^text\/javascript/],
        ['pics/pics.json', /^application\/json/],
    ]) {
        const a = await fetchAnswer(server.url + url);
        assert.equal(a.status, 200, url);
        assert.match(a.type, type, url);
    }
});

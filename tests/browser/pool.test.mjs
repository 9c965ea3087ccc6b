// An installation whose catalogue is on PostgreSQL, under lighttpd, which starts a search program
// for every request it has at once (nginx's fcgiwrap and Apache run a bounded number): 500
// searches sent together are all answered by a server taking 50 connections, since they reach
// it through the installation's connection pool. The pool is started and stopped with the web
// server, and neither the setup file nor the pool's configuration, which hold or lead to the
// server's password, can be read by other users. A catalogue server that never answers costs
// searches a failure page, and the maps are drawn meanwhile.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { WEB_DIR, fetchAnswer, makeCatalogue, startPostgres, startServer } from './lib/server.mjs';

const SEARCHES = 500;
const SERVER_CONNECTIONS = 50;

let pg;
let server;
before(async () => {
    pg = startPostgres({ maxConnections: SERVER_CONNECTIONS });
    makeCatalogue(pg.dsn, '3');
    server = await startServer({ server: 'lighttpd', catalogueDsn: `${pg.dsn} password=s3cret` });
});
after(async () => {
    if (server) await server.stop();
    if (pg) pg.stop();
});

test(`${SEARCHES} searches at once are all answered through the pool`, async () => {
    const answers = await Promise.all(
        Array.from({ length: SEARCHES }, (_, i) => {
            const w = (i % 340) - 170;
            const query = `srect=${w},-60,${w + 10},60&limit=5`;
            return fetchAnswer(`${server.url}cgi-bin/zelsearch?${query}`);
        }),
    );
    const failed = answers.filter(
        (a) => a.status !== 200 || !a.type.startsWith('application/json'),
    );
    assert.deepEqual(
        failed.slice(0, 3).map((a) => a.body.toString()),
        [],
        `${failed.length} of ${SEARCHES} failed`,
    );
    const found = answers.filter((a) => JSON.parse(a.body).total > 0).length;
    assert.ok(found > SEARCHES / 2, `only ${found} searches found a granule`);
});

test('the setup names the pool, and the password is readable by the server alone', () => {
    const setup = path.join(server.root, 'lib', 'conf', 'SETUP.dat');
    const pool = path.join(server.root, 'conf', 'pgbouncer.ini');
    assert.match(fs.readFileSync(setup, 'utf8'), /^CatalogueDSN host='[^']*\/run' port=6432 /m);
    assert.doesNotMatch(fs.readFileSync(setup, 'utf8'), /s3cret/);
    assert.match(fs.readFileSync(pool, 'utf8'), /password='s3cret'/);
    for (const file of [setup, pool])
        assert.equal((fs.statSync(file).mode & 0o777).toString(8), '640', file);
});

test('the pool stops with the web server', async () => {
    const pid = Number(fs.readFileSync(path.join(server.root, 'run', 'pgbouncer.pid'), 'utf8'));
    const alive = () => {
        try {
            process.kill(pid, 0);
            return true;
        } catch {
            return false;
        }
    };
    assert.ok(alive(), 'the pool is not running');
    await server.halt();
    assert.ok(!alive(), 'the pool outlived the web server');
});

// The connection text as libpq reads it, URI or key=value pairs, becomes the pool's line for the
// server; what the pool cannot pass on, or cannot read, is refused before anything is written.
test('the connection text is read as libpq reads it for the pool', () => {
    const cases = [
        {
            dsn: "host=/run/pg port=5433 user=zel password='it\\'s a \\\\ and spaces' dbname=granules",
            line: "host='/run/pg' port='5433' dbname='granules' user='zel' password='it''s a \\ and spaces'",
        },
        {
            dsn: 'postgresql://zel:p%40ss@db.example:6000/gran%20ules?application_name=zel',
            line: "host='db.example' port='6000' dbname='gran ules' user='zel' password='p@ss' application_name='zel'",
        },
        {
            dsn: 'postgres://zel@[::1]/granules',
            line: "host='::1' port='5432' dbname='granules' user='zel'",
        },
        {
            dsn: 'postgres:///granules?host=%2Frun%2Fpg&user=zel',
            line: "host='/run/pg' port='5432' dbname='granules' user='zel'",
        },
        { dsn: 'dbname=granules user=zel sslmode=require', error: 'setting sslmode' },
        { dsn: "dbname='granules user=zel", error: 'unclosed quote' },
        { dsn: 'postgresql://a,b/granules', error: 'one server, not a list' },
        { dsn: 'host=a,b dbname=granules', error: 'one server, not a list' },
        { dsn: 'granules', error: 'cannot be read' },
    ];
    for (const c of cases) {
        const root = fs.mkdtempSync(path.join(os.tmpdir(), 'zelpool-'));
        try {
            const r = spawnSync(
                path.join(WEB_DIR, 'install.sh'),
                ['--root', root, '--catalogue-dsn', c.dsn],
                { encoding: 'utf8' },
            );
            const pool = path.join(root, 'conf', 'pgbouncer.ini');
            if (c.error) {
                assert.notEqual(r.status, 0, c.dsn);
                assert.match(r.stderr, new RegExp(c.error), c.dsn);
                assert.deepEqual(fs.readdirSync(root), [], c.dsn);
            } else {
                assert.equal(r.status, 0, r.stderr);
                const [, line] = fs.readFileSync(pool, 'utf8').match(/^catalogue = (.*)$/m);
                assert.equal(
                    line,
                    `${c.line} connect_query='SET statement_timeout = 15000'`,
                    c.dsn,
                );
            }
        } finally {
            fs.rmSync(root, { recursive: true, force: true });
        }
    }
});

// A catalogue server that takes connections and never answers, behind nginx, whose fcgiwrap runs
// 32 programs at once: 40 searches get the failure page once the connection wait is over, and
// the maps asked meanwhile are drawn, in place of every worker waiting on the server for ever;
// the reason is in nginx's error log.
test('a silent catalogue server costs searches a failure page, and maps are still drawn', async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelsilent-'));
    fs.chmodSync(dir, 0o755);
    const held = [];
    const silent = net.createServer((socket) => held.push(socket));
    await new Promise((resolve) => silent.listen(path.join(dir, '.s.PGSQL.5432'), resolve));
    fs.chmodSync(path.join(dir, '.s.PGSQL.5432'), 0o777);
    t.after(() => {
        held.forEach((socket) => socket.destroy());
        silent.close();
        fs.rmSync(dir, { recursive: true, force: true });
    });
    const nginx = await startServer({
        server: 'nginx',
        catalogueDsn: `host=${dir} user=zel dbname=granules`,
    });
    t.after(() => nginx.stop());
    const searches = Array.from({ length: 40 }, () =>
        fetchAnswer(`${nginx.url}cgi-bin/zelsearch?srect=0,0,10,10`),
    );
    await new Promise((resolve) => setTimeout(resolve, 500));
    const map = await fetchAnswer(
        `${nginx.url}cgi-bin/zelworld?proj=plate&width=40&height=20&clat=0&clon=0`,
    );
    assert.equal(map.status, 200);
    assert.match(map.type, /^image\/gif/);
    for (const a of await Promise.all(searches)) {
        assert.equal(a.status, 500);
        assert.match(a.body.toString(), /the catalogue server could not be reached/);
    }
    // Why, for the operator: in the server's error log, not on the page.
    assert.match(nginx.errorLog(), /zelsearch: catalogue \(PostgreSQL\): couldn't connect: /);
});

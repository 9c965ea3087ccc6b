// A real web server for the browser tests: a fresh installation root made by web/install.sh from
// the build tree's programs, served by lighttpd on a free loopback port. Its map data and base
// pictures are made the way ./zel data makes them, by the build tree's mkwdbtile and mkbasepics,
// from GSHHG's crude resolution (a fraction of a second). The programs' paths come from
// ZELWORLD_BIN, ZELGLOBE_BIN, ZELFLAT_BIN, ZELSEARCH_BIN, MKWDBTILE_BIN and MKBASEPICS_BIN; a
// test that searches makes its own catalogue in the root.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const WEB_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../web');

// First executable named `name` on PATH or in the given folders, or null.
export function findProgram(name, extra = []) {
    const dirs = [...(process.env.PATH || '').split(':'), ...extra].filter(Boolean);
    for (const d of dirs) {
        const p = path.join(d, name);
        try {
            fs.accessSync(p, fs.constants.X_OK);
            return p;
        } catch {
            // not here
        }
    }
    return null;
}

// GSHHG's resolution and folder for the test data; Debian's gmt-gshhg-low has the crude files.
const GSHHG_RES = 'c';
const GSHHG_DIR = '/usr/share/gmt-gshhg';

function programsFromEnv(names) {
    const progs = {};
    for (const name of names) {
        const p = process.env[`${name.toUpperCase()}_BIN`];
        if (!p || !fs.existsSync(p))
            throw new Error(`${name.toUpperCase()}_BIN must name the built ${name} (got ${p})`);
        progs[name] = p;
    }
    return progs;
}

function freePort() {
    return new Promise((resolve, reject) => {
        const s = net.createServer();
        s.on('error', reject);
        s.listen(0, '127.0.0.1', () => {
            const { port } = s.address();
            s.close(() => resolve(port));
        });
    });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until the server answers its front page, or its process ends, or 10 s pass.
async function waitReady(url, child) {
    const until = Date.now() + 10000;
    while (Date.now() < until) {
        if (child.exitCode !== null || child.signalCode !== null) return false;
        try {
            const res = await fetch(url, { signal: AbortSignal.timeout(1000) });
            if (res.ok) return true;
        } catch {
            // not listening yet
        }
        await sleep(100);
    }
    return false;
}

// Runs a data tool of the build tree; throws with its messages when it fails.
function runTool(program, args) {
    const r = spawnSync(program, args, { encoding: 'utf8' });
    if (r.status !== 0) {
        const why = r.error ? r.error.message : `${r.stdout}${r.stderr}`;
        throw new Error(
            `${path.basename(program)} failed (GSHHG files from gmt-gshhg-low needed):\n${why}`,
        );
    }
}

// The map data and base pictures of a root: ROOT/data/WDBTILE, ROOT/docs/pics/*.
function makeData(root) {
    const tools = programsFromEnv(['mkwdbtile', 'mkbasepics']);
    const data = path.join(root, 'data');
    const pics = path.join(root, 'docs', 'pics');
    fs.mkdirSync(data, { recursive: true });
    fs.mkdirSync(pics, { recursive: true });
    const gshhg = ['-r', GSHHG_RES, '-d', GSHHG_DIR];
    runTool(tools.mkwdbtile, [...gshhg, '-o', path.join(data, 'WDBTILE')]);
    runTool(tools.mkbasepics, [...gshhg, '-t', data, '-o', pics]);
}

// Installs a root and starts lighttpd on it. Returns {root, url, stop()}; stop() ends the server
// and removes the root. Options: maxPixels for the setup's picture limit.
export async function startServer({ maxPixels } = {}) {
    const lighttpd = findProgram('lighttpd', ['/usr/sbin', '/sbin']);
    if (!lighttpd) throw new Error('lighttpd is not installed (./zel test installs it)');
    const progs = programsFromEnv(['zelworld', 'zelglobe', 'zelflat', 'zelsearch']);
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'zelweb-'));
    try {
        makeData(root);
    } catch (err) {
        fs.rmSync(root, { recursive: true, force: true });
        throw err;
    }

    for (let attempt = 0; attempt < 3; attempt++) {
        const port = await freePort();
        const args = ['--root', root, '--host', '127.0.0.1', '--port', String(port)];
        for (const [name, p] of Object.entries(progs)) args.push(`--${name}`, p);
        if (maxPixels) args.push('--max-pixels', String(maxPixels));
        const inst = spawnSync(path.join(WEB_DIR, 'install.sh'), args, { encoding: 'utf8' });
        if (inst.status !== 0) throw new Error(`install.sh failed:\n${inst.stdout}${inst.stderr}`);

        const child = spawn(lighttpd, ['-D', '-f', path.join(root, 'lighttpd.conf')], {
            stdio: ['ignore', 'ignore', 'pipe'],
        });
        let stderr = '';
        child.stderr.on('data', (d) => (stderr += d));
        const url = `http://127.0.0.1:${port}/`;
        if (await waitReady(url, child)) {
            return {
                root,
                url,
                install: inst.stderr,
                async stop() {
                    if (child.exitCode === null) {
                        const gone = new Promise((r) => child.once('exit', r));
                        child.kill('SIGTERM');
                        await Promise.race([gone, sleep(5000)]);
                        if (child.exitCode === null) child.kill('SIGKILL');
                    }
                    fs.rmSync(root, { recursive: true, force: true });
                },
                errorLog: () => readLog(root),
            };
        }
        child.kill('SIGKILL');
        // A port taken between the probe and the server's bind: try another.
        if (!/bind|address already in use/i.test(stderr + readLog(root))) {
            fs.rmSync(root, { recursive: true, force: true });
            throw new Error(`lighttpd did not start:\n${stderr}${readLog(root)}`);
        }
    }
    fs.rmSync(root, { recursive: true, force: true });
    throw new Error('lighttpd found no free port in three attempts');
}

function readLog(root) {
    const p = path.join(root, 'log', 'error.log');
    return fs.existsSync(p) ? fs.readFileSync(p, 'utf8') : '';
}

// A CGI answer fetched as bytes: {status, type, body}.
export async function fetchAnswer(url, init = {}) {
    const res = await fetch(url, { ...init, signal: AbortSignal.timeout(20000) });
    return {
        status: res.status,
        type: res.headers.get('content-type') || '',
        body: Buffer.from(await res.arrayBuffer()),
    };
}

// Debian's Chromium, headless, driven through playwright-core over the DevTools protocol. It is
// started here rather than by playwright so that its flags are exactly these: without the
// background-networking ones Chromium keeps trying to reach outside hosts, which this machine's
// closed network refuses. No browser is downloaded.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { findProgram } from './server.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts Chromium and connects to it. Returns {browser, close()}.
export async function startBrowser() {
    const exe =
        process.env.CHROMIUM_BIN || findProgram('chromium') || findProgram('chromium-browser');
    if (!exe) throw new Error('chromium is not installed (./zel test installs it)');
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zelweb-chromium-'));
    const args = [
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile}`,
        '--remote-debugging-address=127.0.0.1',
        '--remote-debugging-port=0',
    ];
    // The sandbox cannot start as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    args.push('about:blank');

    // Its own process group, so that closing ends the helper processes too before the profile
    // folder is removed.
    const child = spawn(exe, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    let stderr = '';
    const started = new Promise((resolve, reject) => {
        const timer = setTimeout(
            () => reject(new Error(`chromium gave no DevTools address:\n${stderr}`)),
            30000,
        );
        child.stderr.on('data', (d) => {
            stderr += d;
            const m = /DevTools listening on (ws:\/\/\S+)/.exec(stderr);
            if (m) {
                clearTimeout(timer);
                resolve(m[1]);
            }
        });
        child.once('exit', (code) => {
            clearTimeout(timer);
            reject(new Error(`chromium ended (${code}) before it listened:\n${stderr}`));
        });
    });
    let browser;
    try {
        browser = await chromium.connectOverCDP(await started);
    } catch (err) {
        try {
            process.kill(-child.pid, 'SIGKILL');
        } catch {
            // already gone
        }
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
        throw err;
    }
    return {
        browser,
        async close() {
            await browser.close().catch(() => {});
            const group = -child.pid;
            const alive = () => {
                try {
                    process.kill(group, 0);
                    return true;
                } catch {
                    return false;
                }
            };
            for (const signal of ['SIGTERM', 'SIGKILL']) {
                if (!alive()) break;
                process.kill(group, signal);
                for (let waited = 0; alive() && waited < 5000; waited += 100) await sleep(100);
            }
            fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
        },
    };
}

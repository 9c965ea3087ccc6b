// Starts the page: reads the description of the base pictures (pics.json, written beside them by
// the tool that draws them) and the sample granule catalogue, then draws the world view and the
// two selection pictures.

import { initSelection } from './selection.js';
import { initWorld } from './world.js';

async function loadJson(path) {
    const res = await fetch(path, { cache: 'no-store' });
    if (!res.ok) throw new Error(`${path}: ${res.status} ${res.statusText}`);
    return res.json();
}

async function start() {
    const world = initWorld(document);
    world.redraw();
    const status = document.getElementById('selection-status');
    try {
        const [pics, catalogue] = await Promise.all([
            loadJson('pics/pics.json'),
            loadJson('granules.json'),
        ]);
        document.getElementById('granule-count').textContent = String(catalogue.granules.length);
        await initSelection(document, pics, catalogue.granules).redraw();
    } catch (err) {
        status.textContent = `The selection maps could not be set up: ${err.message}`;
    }
}

start();

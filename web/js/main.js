// Starts the page: reads the description of the base pictures (pics.json, written beside them by
// the tool that draws them), then draws the world view and the two selection pictures and sets up
// the search, from the state in the address when it holds one. Every change is written back to
// the address: a change of the selection or the search pushes a history entry, a change of the
// view replaces the current one (so back steps through selections, not through every drag).

import { readAddress, writeAddress } from './address.js';
import { initCoverage } from './coverage.js';
import { initSearch } from './search.js';
import { initSelection } from './selection.js';
import { initViews } from './views.js';
import { initWorld } from './world.js';

async function loadJson(path) {
    const res = await fetch(path, { cache: 'no-store' });
    if (!res.ok) throw new Error(`${path}: ${res.status} ${res.statusText}`);
    return res.json();
}

async function start() {
    let restoring = true; // while the address is read back, nothing is written to it
    const parts = {}; // the page's parts that keep state: world, views, selection, search
    function record(kind) {
        if (restoring) return;
        if (kind === 'selection') {
            if (parts.world) parts.world.selectionChanged();
            if (parts.search) parts.search.selectionChanged();
        }
        const state = {
            view: parts.world ? parts.world.getState() : {},
            tab: parts.views ? parts.views.current() : '',
            ...(parts.selection ? parts.selection.getState() : {}),
            ...(parts.search ? parts.search.getState() : {}),
        };
        const url = `${location.pathname}${writeAddress(state)}${location.hash}`;
        if (url === `${location.pathname}${location.search}${location.hash}`) return;
        if (kind === 'view') history.replaceState(null, '', url);
        else history.pushState(null, '', url);
    }

    const world = initWorld(document, { onChange: record });
    parts.world = world;
    const views = initViews(document, { world, onChange: record });
    parts.views = views;
    const initial = readAddress(location.search);
    views.show(initial.tab || 'world', { record: false });
    world.setState(initial.view);
    world.redraw();
    const status = document.getElementById('selection-status');
    try {
        const pics = await loadJson('pics/pics.json');
        const selection = initSelection(document, pics, { onChange: record });
        parts.selection = selection;
        const coverage = initCoverage(document, { selection, world });
        const search = initSearch(document, {
            selection,
            world,
            onSearched: (pairs) => coverage.searched(pairs),
            bringIntoView: views.bringIntoView,
            onChange: record,
        });
        parts.search = search;
        world.connect(selection.selections, selection.add);
        selection.setState(initial);
        search.setState(initial.search);
        world.selectionChanged();
        const drawn = selection.redraw(false);
        restoring = false;
        record('view');
        search.search();
        window.addEventListener('popstate', () => {
            restoring = true;
            const s = readAddress(location.search);
            views.show(s.tab || 'world', { record: false });
            world.setState(s.view);
            world.redraw();
            selection.setState(s);
            search.setState(s.search);
            selection.redraw(false);
            world.selectionChanged();
            search.search();
            restoring = false;
        });
        await drawn;
    } catch (err) {
        restoring = false;
        status.textContent = `The selection maps could not be set up: ${err.message}`;
    }
}

start();

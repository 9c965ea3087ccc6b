// The search beside the selection: the granules of the catalogue (zelsearch) whose footprint
// meets a selection rectangle or contains a selection point, in the chosen collections and time
// range, a page at a time. Every change of the selection or the filters searches again (the
// newer search cancels the older one). Hovering or focusing a result outlines its footprint on
// the pictures; the listed granules are marked on them by their centres.

import { buildRequest, footprintOutline, formatLonLat, markPairs, requestInit } from './geo.js';
import { failureSummary, htmlToText } from './picture.js';

export const PAGE_SIZE = 50; // results a page lists and marks
const SOON = 150; // milliseconds a burst of changes waits before it searches

// The request pairs of a search: the selection as the overlay programs take it, the filters, the
// page.
export function searchPairs(selections, filters, page) {
    const pairs = markPairs(selections, []);
    for (const c of filters.collections || []) pairs.push(['collection', c]);
    if (filters.start) pairs.push(['start', filters.start]);
    if (filters.end) pairs.push(['end', filters.end]);
    pairs.push(['limit', PAGE_SIZE], ['offset', (page - 1) * PAGE_SIZE]);
    return pairs;
}

// A datetime-local value ("2024-03-01T10:05" or with seconds), read as UTC, in the search's
// form ("2024-03-01T10:05:00Z"); "" stays "".
export function utcText(local) {
    if (!local) return '';
    return local.length === 16 ? `${local}:00Z` : `${local}Z`;
}

// And back, for the form's field.
export function localText(utc) {
    return utc ? utc.replace(/Z$/, '') : '';
}

// "2024-03-01T10:00:00Z" to "2024-03-01 10:00:00".
function showTime(t) {
    return String(t).replace('T', ' ').replace(/Z$/, '');
}

// What went wrong, from the program's failure page or the server's own error page.
function failureText(res, type, text) {
    if (type.startsWith('text/plain')) {
        const s = failureSummary(text);
        if (s.reason) return s.detail ? `${s.reason} (${s.detail})` : s.reason;
    }
    const body = type.startsWith('text/html') ? htmlToText(text) : text;
    return `${res.status} ${res.statusText}: ${body.split('\n')[0].slice(0, 200)}`;
}

async function fetchSearch(pairs, signal) {
    const req = buildRequest('zelsearch', pairs);
    const res = await fetch(req.url, requestInit(req, signal));
    const type = (res.headers.get('Content-Type') || '').toLowerCase();
    if (res.ok && type.startsWith('application/json')) return res.json();
    throw new Error(failureText(res, type, await res.text()));
}

// selection: the selection part of the page (its list, setGranules, highlight); world: the world
// map (highlight, centreOn); onChange tells the address bar.
export function initSearch(doc, { selection, world, onChange = () => {} }) {
    const form = doc.getElementById('search-form');
    const box = doc.getElementById('search-collections');
    const count = doc.getElementById('search-count');
    const list = doc.getElementById('search-results');
    const pageText = doc.getElementById('search-page');
    const prev = doc.getElementById('search-prev');
    const next = doc.getElementById('search-next');
    const marks = doc.getElementById('show-granules');
    const error = form.querySelector('.form-error');

    let collections = null; // every collection the catalogue holds, once known
    let unread = ''; // why the collections could not be read
    let chosen = null; // the ticked ones, or null for all
    let page = 1;
    let total = 0;
    let results = [];
    let controller = null;
    let timer = 0;

    function filters() {
        return {
            collections: chosen,
            start: utcText(form.elements.start.value),
            end: utcText(form.elements.end.value),
        };
    }

    function showCollections() {
        box.querySelectorAll('label, .hint').forEach((n) => n.remove());
        if (!collections || !collections.length) {
            const p = doc.createElement('p');
            p.className = 'hint';
            p.textContent =
                unread || (collections ? 'No collections found.' : 'Reading the catalogue…');
            box.append(p);
            return;
        }
        for (const c of collections) {
            const label = doc.createElement('label');
            const input = doc.createElement('input');
            input.type = 'checkbox';
            input.name = 'collection';
            input.value = c;
            input.checked = !chosen || chosen.includes(c);
            label.append(input, ` ${c}`);
            box.append(label);
        }
    }

    function highlight(g) {
        const outline = g ? footprintOutline(g) : null;
        selection.highlight(outline);
        world.highlight(outline);
    }

    function showResults() {
        list.replaceChildren();
        results.forEach((g) => {
            const li = doc.createElement('li');
            const button = doc.createElement('button');
            button.type = 'button';
            button.className = 'result';
            const id = doc.createElement('span');
            id.className = 'result-id';
            id.textContent = g.id;
            const times = doc.createElement('span');
            times.className = 'result-times';
            times.textContent = `${showTime(g.start)} to ${showTime(g.end)} UTC`;
            const what = doc.createElement('span');
            what.className = 'result-where';
            what.textContent = `${g.collection}, centre ${formatLonLat(g.center[0], g.center[1])}`;
            button.append(id, times, what);
            button.title = 'Centre the world map on this granule';
            for (const on of ['pointerenter', 'focus'])
                button.addEventListener(on, () => highlight(g));
            for (const off of ['pointerleave', 'blur'])
                button.addEventListener(off, () => highlight(null));
            button.addEventListener('click', () => world.centreOn(g.center[0], g.center[1]));
            li.append(button);
            list.append(li);
        });
        const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
        prev.disabled = page <= 1;
        next.disabled = page >= pages;
        pageText.textContent = total ? `Page ${page} of ${pages}` : '';
        selection.setGranules(
            marks.checked ? results.map((g) => ({ lon: g.center[0], lat: g.center[1] })) : [],
        );
    }

    async function search() {
        clearTimeout(timer);
        timer = 0;
        if (controller) controller.abort();
        highlight(null);
        const sel = selection.selections;
        const f = filters();
        if (f.start && f.end && f.start > f.end) {
            error.textContent = 'The start of the time range must not lie after its end.';
            return;
        }
        error.textContent = '';
        if (!sel.length || (chosen && !chosen.length)) {
            total = 0;
            results = [];
            count.textContent = sel.length
                ? 'Tick a collection to search.'
                : 'Select a place to search for its granules.';
            showResults();
            return;
        }
        const mine = new AbortController();
        controller = mine;
        count.textContent = 'Searching…';
        list.setAttribute('aria-busy', 'true');
        try {
            const answer = await fetchSearch(searchPairs(sel, f, page), mine.signal);
            if (mine.signal.aborted) return;
            total = answer.total;
            results = answer.granules;
            // A page beyond the last (the selection shrank): go to the last one.
            if (!results.length && total > 0 && page > 1) {
                page = Math.ceil(total / PAGE_SIZE);
                onChange('search');
                search();
                return;
            }
            const first = answer.offset + 1;
            const last = answer.offset + results.length;
            count.textContent = total
                ? `${total} granule${total === 1 ? '' : 's'} found` +
                  (total > results.length ? `; ${first} to ${last} listed.` : '.')
                : 'No granules found in the selection.';
            showResults();
        } catch (err) {
            if (mine.signal.aborted) return;
            total = 0;
            results = [];
            showResults();
            count.textContent = `The search failed: ${err.message || err}`;
        } finally {
            if (controller === mine) {
                controller = null;
                list.removeAttribute('aria-busy');
            }
        }
    }

    function searchSoon() {
        clearTimeout(timer);
        timer = setTimeout(search, SOON);
    }

    // The filters changed: back to the first page.
    function refilter() {
        page = 1;
        onChange('search');
        searchSoon();
    }

    form.addEventListener('change', (e) => {
        if (e.target.name === 'collection') {
            const ticked = [...box.querySelectorAll('input:checked')].map((i) => i.value);
            chosen = ticked.length === collections.length ? null : ticked;
        }
        refilter();
    });
    form.addEventListener('submit', (e) => {
        e.preventDefault();
        refilter();
    });
    prev.addEventListener('click', () => {
        page = Math.max(1, page - 1);
        onChange('search');
        search();
    });
    next.addEventListener('click', () => {
        page += 1;
        onChange('search');
        search();
    });
    marks.addEventListener('change', () => showResults());

    // The catalogue's collections, by name, from its listing (which reads no granule).
    async function learnCollections() {
        try {
            const answer = await fetchSearch([['list', 'collections']], undefined);
            collections = answer.collections.map((c) => c.name);
        } catch (err) {
            collections = [];
            unread = `The catalogue's collections could not be read: ${err.message || err}`;
        }
        showCollections();
    }

    learnCollections();
    return {
        // The selection changed: search again from the first page.
        selectionChanged() {
            page = 1;
            searchSoon();
        },
        search,
        getState() {
            const f = filters();
            return { search: { collections: chosen, start: f.start, end: f.end, page } };
        },
        setState(s) {
            chosen = s.collections;
            form.elements.start.value = localText(s.start);
            form.elements.end.value = localText(s.end);
            page = s.page || 1;
            showCollections();
        },
    };
}

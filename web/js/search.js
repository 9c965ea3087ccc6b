// The search beside the selection: the granules of the catalogue (zelsearch) whose footprint
// meets a selection rectangle or contains a selection point, in the chosen collections and time
// range, oldest or newest first, a page at a time. Every change of the selection or the filters
// searches again (the newer search cancels the older one). Hovering or focusing a result outlines
// its footprint on the pictures; the listed granules are drawn on them by their footprints. The
// whole result can be saved as CSV or GeoJSON, fetched a large page at a time.

import {
    buildRequest,
    footprintGeoJson,
    footprintOutline,
    footprintWkt,
    formatLonLat,
    markPairs,
    requestInit,
} from './geo.js';
import { failureSummary, htmlToText } from './picture.js';

export const PAGE_SIZE = 50; // results a page lists and marks
export const EXPORT_PAGE = 2000; // granules an export asks for at a time, the search's most
export const EXPORT_MAX = 20000; // granules an export saves at most
const SOON = 150; // milliseconds a burst of changes waits before it searches

const counts = new Intl.NumberFormat('en');

// A count with thousands separators: 21467 as "21,467".
export function formatCount(n) {
    return counts.format(n);
}

// The pairs that say what is searched: the selection as the overlay programs take it, and the
// filters.
export function filterPairs(selections, filters) {
    const pairs = markPairs(selections, []);
    for (const c of filters.collections || []) pairs.push(['collection', c]);
    if (filters.start) pairs.push(['start', filters.start]);
    if (filters.end) pairs.push(['end', filters.end]);
    return pairs;
}

// The request pairs of a search: what is searched, the order when it is not the default, a page.
export function searchPairs(selections, filters, page, size = PAGE_SIZE) {
    const pairs = filterPairs(selections, filters);
    if (filters.order === 'newest') pairs.push(['order', 'newest']);
    pairs.push(['limit', size], ['offset', (page - 1) * size]);
    return pairs;
}

const TIME = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?Z?$/;

// A bound of the time range as typed, in UTC: a date ("2024-03-01"), or a date and a time with or
// without seconds ("2024-03-01 10:05", "2024-03-01T10:05:30", a final Z allowed). A date alone
// takes in its whole day and a time without seconds its whole minute, so an end bound reaches to
// their last second. Gives {utc} ("" for an empty field) or {error} saying what is wrong.
export function readTimeBound(text, isEnd) {
    const t = text.trim();
    if (!t) return { utc: '' };
    const m = TIME.exec(t);
    const form = 'a date as YYYY-MM-DD, then a time hh:mm or hh:mm:ss if wanted';
    if (!m) return { error: `is not complete: give ${form}` };
    const [y, mo, d] = [m[1], m[2], m[3]].map(Number);
    const day = new Date(Date.UTC(y, mo - 1, d));
    if (day.getUTCFullYear() !== y || day.getUTCMonth() !== mo - 1 || day.getUTCDate() !== d)
        return { error: `is not a date of the calendar: give ${form}` };
    const hh = m[4] ?? (isEnd ? '23' : '00');
    const mm = m[5] ?? (isEnd ? '59' : '00');
    const ss = m[6] ?? (isEnd ? '59' : '00');
    if (Number(hh) > 23 || Number(mm) > 59 || Number(ss) > 59)
        return { error: 'is not a time of the day: hours go to 23, minutes and seconds to 59' };
    return { utc: `${m[1]}-${m[2]}-${m[3]}T${hh}:${mm}:${ss}Z` };
}

// A bound in the search's form as the form's field shows it: "2024-03-01 10:05:00".
export function localText(utc) {
    return utc ? utc.replace('T', ' ').replace(/Z$/, '') : '';
}

// A coordinate as a result shows it: to a hundredth of a degree, about a kilometre.
function showCoord(v) {
    return Math.round(v * 100) / 100 + 0;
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

// The JSON answer of zelsearch to these pairs; a failure page or any other answer is thrown as
// an error that says what went wrong.
export async function fetchSearch(pairs, signal) {
    const req = buildRequest('zelsearch', pairs);
    let res;
    try {
        res = await fetch(req.url, requestInit(req, signal));
    } catch (err) {
        // A cancelled request is the caller's doing; anything else the browser only calls
        // "Failed to fetch", which says nothing to a reader.
        if (signal && signal.aborted) throw err;
        throw new Error('the server could not be reached');
    }
    const type = (res.headers.get('Content-Type') || '').toLowerCase();
    if (res.ok && type.startsWith('application/json')) return res.json();
    throw new Error(failureText(res, type, await res.text()));
}

// The rows of an export: a CSV line per granule with its footprint as WKT, and a GeoJSON
// feature; both write the footprint as polygons whose straight edges mean the same area (pieces
// each side of 180°, a pole's cap closed along its parallel, long arcs densified).
const CSV_HEAD = 'id,collection,start,end,centre_lon,centre_lat,footprint';

function csvField(v) {
    const t = String(v);
    return /[",\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t;
}

export function csvRow(g) {
    return [g.id, g.collection, g.start, g.end, g.center[0], g.center[1], footprintWkt(g)]
        .map(csvField)
        .join(',');
}

export function geoJsonFeature(g) {
    const properties = { id: g.id, collection: g.collection, start: g.start, end: g.end };
    if (g.box) properties.box = g.box;
    return { type: 'Feature', geometry: footprintGeoJson(g), properties };
}

// selection: the selection part of the page (its list, setGranules, highlight); world: the world
// map (setGranules, highlight); bringIntoView(lon, lat) turns or moves the map view shown to a
// place; onChange tells the address bar; onSearched gets the pairs of every search that starts
// (what is searched, without the page or the order), or null when no search runs.
export function initSearch(
    doc,
    { selection, world, bringIntoView = () => {}, onChange = () => {}, onSearched = () => {} },
) {
    const form = doc.getElementById('search-form');
    const box = doc.getElementById('search-collections');
    const count = doc.getElementById('search-count');
    const list = doc.getElementById('search-results');
    const pageText = doc.getElementById('search-page');
    const first = doc.getElementById('search-first');
    const prev = doc.getElementById('search-prev');
    const next = doc.getElementById('search-next');
    const last = doc.getElementById('search-last');
    const goto = doc.getElementById('search-goto');
    const order = doc.getElementById('search-order');
    const marks = doc.getElementById('show-granules');
    const error = form.querySelector('.form-error');
    const exportCsv = doc.getElementById('export-csv');
    const exportGeoJson = doc.getElementById('export-geojson');
    const exportCancel = doc.getElementById('export-cancel');
    const progress = doc.getElementById('export-progress');
    const exportStatus = doc.getElementById('export-status');

    let collections = null; // every collection the catalogue holds, once known
    let unread = ''; // why the collections could not be read
    let chosen = null; // the ticked ones, or null for all
    let page = 1;
    let total = 0;
    let results = [];
    let searched = null; // the selection and filters of the listed results
    let controller = null;
    let exporting = null; // the export's controller while one runs
    let timer = 0;

    // The filters, or null after naming a bad time bound in the form.
    function filters() {
        const f = { collections: chosen, order: order.value };
        const errors = [];
        for (const [name, isEnd] of [
            ['start', false],
            ['end', true],
        ]) {
            const input = form.elements[name];
            const t = readTimeBound(input.value, isEnd);
            input.setAttribute('aria-invalid', t.error ? 'true' : 'false');
            const typed = input.value.trim();
            if (t.error) errors.push(`${input.dataset.name} “${typed}” ${t.error}`);
            f[name] = t.utc || '';
        }
        if (!errors.length && f.start && f.end && f.start > f.end) {
            form.elements.start.setAttribute('aria-invalid', 'true');
            errors.push('The start of the time range must not lie after its end');
        }
        error.textContent = errors.length ? `${errors.join('. ')}.` : '';
        return errors.length ? null : f;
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

    function pages() {
        return Math.max(1, Math.ceil(total / PAGE_SIZE));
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
            times.textContent = `${localText(g.start)} to ${localText(g.end)} UTC`;
            const what = doc.createElement('span');
            what.className = 'result-where';
            const [lon, lat] = g.center.map(showCoord);
            what.textContent = `${g.collection}, centre ${formatLonLat(lon, lat)}`;
            button.append(id, times, what);
            button.title = 'Outlined on the map while pointed at; choose it to bring it into view';
            for (const on of ['pointerenter', 'focus'])
                button.addEventListener(on, () => highlight(g));
            for (const off of ['pointerleave', 'blur'])
                button.addEventListener(off, () => highlight(null));
            button.addEventListener('click', () => bringIntoView(g.center[0], g.center[1]));
            li.append(button);
            list.append(li);
        });
        const n = pages();
        first.disabled = prev.disabled = page <= 1;
        next.disabled = last.disabled = page >= n;
        pageText.textContent = total ? `Page ${formatCount(page)} of ${formatCount(n)}` : '';
        goto.elements.page.max = String(n);
        goto.elements.page.value = total ? String(page) : '';
        goto.elements.page.disabled = goto.querySelector('button').disabled = n <= 1;
        exportCsv.disabled = exportGeoJson.disabled = !total || exporting !== null;
        const listed = marks.checked ? results : [];
        selection.setGranules(listed);
        world.setGranules(listed);
    }

    // Nothing is searched: the old results go, and the count says why.
    function noSearch(why) {
        total = 0;
        results = [];
        searched = null;
        count.textContent = why;
        showResults();
        onSearched(null);
    }

    async function search() {
        clearTimeout(timer);
        timer = 0;
        if (controller) controller.abort();
        highlight(null);
        const sel = selection.selections;
        const f = filters();
        if (!f) {
            noSearch('Correct the time range to search.');
            return;
        }
        if (!sel.length || (chosen && !chosen.length)) {
            noSearch(
                sel.length
                    ? 'Tick a collection to search.'
                    : 'Select a place to search for its granules.',
            );
            return;
        }
        const mine = new AbortController();
        controller = mine;
        count.textContent = 'Searching…';
        list.setAttribute('aria-busy', 'true');
        onSearched(filterPairs(sel, f));
        try {
            const answer = await fetchSearch(searchPairs(sel, f, page), mine.signal);
            if (mine.signal.aborted) return;
            total = answer.total;
            results = answer.granules;
            searched = { selections: sel.map((s) => ({ ...s })), filters: f };
            // A page beyond the last (the selection shrank): go to the last one.
            if (!results.length && total > 0 && page > 1) {
                page = pages();
                onChange('search');
                search();
                return;
            }
            const from = answer.offset + 1;
            const to = answer.offset + results.length;
            count.textContent = total
                ? `${formatCount(total)} granule${total === 1 ? '' : 's'} found` +
                  (total > results.length
                      ? `; ${formatCount(from)} to ${formatCount(to)} listed.`
                      : '.')
                : 'No granules found in the selection.';
            showResults();
        } catch (err) {
            if (mine.signal.aborted) return;
            total = 0;
            results = [];
            searched = null;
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

    function goToPage(n) {
        page = Math.min(pages(), Math.max(1, n));
        onChange('search');
        search();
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
    order.addEventListener('change', refilter);
    first.addEventListener('click', () => goToPage(1));
    prev.addEventListener('click', () => goToPage(page - 1));
    next.addEventListener('click', () => goToPage(page + 1));
    last.addEventListener('click', () => goToPage(pages()));
    goto.addEventListener('submit', (e) => {
        e.preventDefault();
        const input = goto.elements.page;
        const n = Number(input.value);
        const ok = Number.isInteger(n) && n >= 1 && n <= pages();
        input.setAttribute('aria-invalid', ok ? 'false' : 'true');
        if (ok) goToPage(n);
    });
    marks.addEventListener('change', () => showResults());

    // Every granule of the listed result, EXPORT_PAGE at a time, up to EXPORT_MAX, saved as a
    // file; the progress bar and the status line follow it, and Cancel stops it.
    async function exportAll(kind) {
        if (!searched || exporting) return;
        const { selections, filters: f } = searched;
        const mine = new AbortController();
        exporting = mine;
        const wanted = Math.min(total, EXPORT_MAX);
        const rows = [];
        progress.hidden = exportCancel.hidden = false;
        progress.max = wanted;
        progress.value = 0;
        showResults();
        try {
            for (let p = 1; rows.length < wanted; p++) {
                const done = formatCount(rows.length);
                exportStatus.textContent = `Fetching granules: ${done} of ${formatCount(wanted)}…`;
                const answer = await fetchSearch(
                    searchPairs(selections, f, p, EXPORT_PAGE),
                    mine.signal,
                );
                if (!answer.granules.length) break;
                rows.push(...answer.granules.slice(0, wanted - rows.length));
                progress.value = rows.length;
            }
            const text =
                kind === 'csv'
                    ? `${[CSV_HEAD, ...rows.map(csvRow)].join('\n')}\n`
                    : JSON.stringify({
                          type: 'FeatureCollection',
                          features: rows.map(geoJsonFeature),
                      });
            const type = kind === 'csv' ? 'text/csv' : 'application/geo+json';
            const link = doc.createElement('a');
            link.href = URL.createObjectURL(new Blob([text], { type }));
            link.download = `granules.${kind === 'csv' ? 'csv' : 'geojson'}`;
            doc.body.append(link);
            link.click();
            link.remove();
            setTimeout(() => URL.revokeObjectURL(link.href), 10000);
            exportStatus.textContent =
                `Saved ${formatCount(rows.length)} granule${rows.length === 1 ? '' : 's'}` +
                (total > rows.length
                    ? ` of ${formatCount(total)} (an export holds at most ` +
                      `${formatCount(EXPORT_MAX)}).`
                    : '.');
        } catch (err) {
            exportStatus.textContent = mine.signal.aborted
                ? 'Export cancelled.'
                : `The export failed: ${err.message || err}`;
        } finally {
            exporting = null;
            progress.hidden = exportCancel.hidden = true;
            showResults();
        }
    }
    exportCsv.addEventListener('click', () => exportAll('csv'));
    exportGeoJson.addEventListener('click', () => exportAll('geojson'));
    exportCancel.addEventListener('click', () => exporting && exporting.abort());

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
            const f = filters() || { start: '', end: '' };
            const { start, end } = f;
            return { search: { collections: chosen, start, end, order: order.value, page } };
        },
        setState(s) {
            chosen = s.collections;
            form.elements.start.value = localText(s.start);
            form.elements.end.value = localText(s.end);
            order.value = s.order === 'newest' ? 'newest' : 'oldest';
            page = s.page || 1;
            showCollections();
        },
    };
}

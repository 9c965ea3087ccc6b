// Where all the matches of a search lie: after each search the page asks zelsearch for the
// number of matching granules in every trixel of the sphere's mesh at one level (coverage=LEVEL)
// and shades those trixels on every picture by their counts, with a legend (a switch, the colour
// scale with its counts, the level and the total) in the map's legend. The level follows the
// scale of the picture in view: finer when the world map is zoomed in, within the levels the
// search answers. A newer search or level cancels the request before it.

import { coverageClasses, coverageLevel, FLAT_MARGIN_X, worldPixelsPerDegree } from './geo.js';
import { fetchSearch, formatCount } from './search.js';

// selection and world: the parts of the page that shade a coverage answer (setCoverage).
export function initCoverage(doc, { selection, world }) {
    const block = doc.createElement('div');
    block.id = 'coverage-legend';
    const label = doc.createElement('label');
    label.className = 'coverage-switch';
    const toggle = doc.createElement('input');
    toggle.type = 'checkbox';
    toggle.checked = true;
    label.append(toggle, ' Where all matches lie');
    const scale = doc.createElement('ul');
    scale.className = 'coverage-scale';
    const note = doc.createElement('p');
    note.className = 'coverage-note';
    note.setAttribute('role', 'status');
    note.setAttribute('aria-live', 'polite');
    block.append(label, scale, note);
    doc.getElementById('map-legend').append(block);

    const pictures = ['world', 'flat', 'globe'].map((id) => ({
        id,
        img: doc.getElementById(`${id}-img`),
    }));

    let pairs = null; // the selection and filters of the last search, or null
    let answer = null; // the coverage shown, or null
    let asked = null; // {key, controller} of the request in flight or answered
    let level = null;

    // Pixels per degree of a picture, near its centre.
    function pixelsPerDegree({ id, img }) {
        if (id === 'flat') return (img.naturalWidth - 2 * FLAT_MARGIN_X) / 360;
        if (id === 'globe') return img.naturalWidth / 2 / 57.3;
        const v = world.getState();
        return worldPixelsPerDegree({
            proj: v.proj,
            width: img.naturalWidth,
            height: img.naturalHeight,
            zoom: v.zoom,
        });
    }

    // The level for the first picture in view: the world map unless only another one shows.
    function levelInView() {
        const seen = pictures.filter((p) => !p.img.hidden && p.img.naturalWidth > 0);
        const inView = seen.find((p) => p.img.checkVisibility()) || seen[0];
        return inView ? coverageLevel(pixelsPerDegree(inView)) : null;
    }

    function show(a) {
        answer = a;
        const drawn = toggle.checked ? a : null;
        selection.setCoverage(drawn);
        world.setCoverage(drawn);
        scale.replaceChildren();
        if (!drawn) return;
        const max = Math.max(0, ...a.trixels.map((t) => t.count));
        for (const c of a.trixels.length ? coverageClasses(max) : []) {
            const li = doc.createElement('li');
            const swatch = doc.createElement('span');
            swatch.className = 'swatch';
            swatch.style.background = c.colour;
            const to = formatCount(c.to);
            li.append(swatch, c.from === c.to ? to : `${formatCount(c.from)}–${to}`);
            scale.append(li);
        }
        note.textContent =
            `${formatCount(a.total)} granule${a.total === 1 ? '' : 's'} in all, counted per ` +
            `trixel of level ${a.level}.`;
    }

    function fetchCoverage() {
        level = levelInView();
        if (!pairs || level === null) {
            if (asked) asked.controller.abort();
            asked = null;
            note.textContent = 'Select a place and a collection to see where the matches lie.';
            show(null);
            return;
        }
        if (!toggle.checked) return;
        const all = [...pairs, ['coverage', level]];
        const key = JSON.stringify(all);
        if (asked && asked.key === key) return;
        if (asked) asked.controller.abort();
        const controller = new AbortController();
        asked = { key, controller };
        note.textContent = 'Counting where the matches lie…';
        fetchSearch(all, controller.signal)
            .then((a) => {
                if (!controller.signal.aborted) show(a);
            })
            .catch((err) => {
                if (controller.signal.aborted) return;
                asked = null;
                show(null);
                note.textContent = `Where the matches lie could not be counted: ${err.message}`;
            });
    }

    // Switched off, the shading goes and the answer stays for switching on again.
    toggle.addEventListener('change', () => {
        if (answer) show(answer);
        else fetchCoverage();
        if (!toggle.checked) note.textContent = '';
    });
    // A new picture, or one coming into view, may want another level.
    const again = () => {
        if (pairs && toggle.checked && levelInView() !== level) fetchCoverage();
    };
    for (const { img } of pictures) {
        img.addEventListener('load', again);
        new ResizeObserver(again).observe(img);
    }

    return {
        // A search started with these pairs (selection and filters), or none runs (null).
        searched(p) {
            pairs = p;
            asked = null;
            show(null);
            fetchCoverage();
        },
    };
}

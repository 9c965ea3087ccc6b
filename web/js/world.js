// The world view: a zelworld picture filling its frame, at the screen's pixel ratio, whose
// projection, centre, zoom, layers and grid follow the form. Dragging moves the map, the wheel
// over the focused map (or with Ctrl or ⌘), pinching and the buttons zoom about the pointer, the
// fingers or the centre; arrow keys and +/- do the same from the keyboard. On a touch screen one
// finger moving sideways first moves the map, one moving up or down first scrolls the page, and
// two fingers move and pinch it any way. With "Selects places" a click adds a selection point and
// a drag a rectangle, drawn over the picture by the page.
//
// State: `shown` is the view of the picture on screen, `pending` the view the user is heading to.
// Until the picture of `pending` arrives, the shown one is moved and scaled to stand in for it; a
// request asks for `pending` settled to four decimals.

import {
    formatLonLat,
    gestureView,
    overlayLayers,
    rectFromCorners,
    settledView,
    wheelZoomFactor,
    worldPixelToLonLat,
    worldPixelsPerDegree,
    worldPreview,
    worldProjection,
    ZOOM_MAX,
    ZOOM_MIN,
} from './geo.js';
import { makeOverlay } from './overlay.js';
import { makePicture } from './picture.js';

// Largest picture asked for, counted as the program counts it (width × height): half the
// installation's default limit, so a 2× screen's picture of a large window still fits.
const MAX_PIXELS = 2000000;
const DRAG_THRESHOLD = 3; // pixels a press must move to count as a drag
const ZOOM_STEP = 1.25; // factor of one button or key press
const HINT_TIME = 1500; // milliseconds the wheel hint stays
const SWIPE_HINT_TIME = 2500; // milliseconds the touch hint stays after a swipe scrolled the page
const SWIPE_DECIDE = 8; // pixels a finger moves before its first direction is taken

// The filled style's colours (red, green, blue), for the legend: land and sea as filled, and each
// line as it shows over land, where the program blends it half and half with what lies beneath.
const LAND = [238, 232, 204];
const LAYER_COLOURS = {
    land: LAND,
    sea: [170, 206, 230],
    coast: [24, 64, 112],
    lakriv: [0, 96, 224],
    national: [176, 16, 64],
    internal: [136, 72, 168],
    grid: [255, 255, 255],
};
const LINES = new Set(['coast', 'lakriv', 'national', 'internal', 'grid']);

function legendColour(key) {
    const c = LAYER_COLOURS[key];
    const shown = LINES.has(key) ? c.map((v, i) => Math.round((v + LAND[i]) / 2)) : c;
    return `rgb(${shown.join(' ')})`;
}

// The form's checks: name, lowest, highest, whether whole numbers only.
const FIELDS = [
    ['clat', -90, 90, false],
    ['clon', -180, 180, false],
    ['zoom', ZOOM_MIN, ZOOM_MAX, false],
    ['grid', 0, 90, true],
];

export function initWorld(doc, { onChange = () => {} } = {}) {
    const form = doc.getElementById('world-form');
    const frame = doc.getElementById('world-frame');
    const stage = doc.getElementById('world-stage');
    const img = doc.getElementById('world-img');
    const box = doc.getElementById('world-box');
    const coords = doc.getElementById('world-coords');
    const hint = doc.getElementById('world-hint');
    // Folding it (its summary) leaves the map's corner free; the fold stays across redraws.
    const legend = doc.createElement('details');
    legend.id = 'layer-legend';
    legend.open = true;
    doc.getElementById('map-legend').prepend(legend);
    const formError = form.querySelector('.form-error');
    const overlay = makeOverlay(doc.getElementById('world-overlay'));
    const f = form.elements;
    const picture = makePicture({
        program: 'zelworld',
        img,
        message: doc.getElementById('world-message'),
        status: doc.getElementById('world-status'),
        frame,
    });

    // What the page draws over the picture: the selection (set by connect) and a highlighted
    // footprint.
    let selections = [];
    let addSelection = null;
    let highlighted = null;
    let granules = []; // the listed granules, as the search answers them
    let coverage = null; // the coverage answer of the search, or null

    // The picture's size in its own pixels: the frame's, the flat map no higher than the whole
    // map at zoom 1 (twice as wide as high), times the screen's pixel ratio as far as the
    // picture limit allows.
    function size(proj) {
        const width = Math.max(100, Math.floor(frame.clientWidth));
        let height = Math.max(100, Math.floor(frame.clientHeight));
        if (proj !== 'ortho') height = Math.max(50, Math.min(height, Math.floor(width / 2)));
        const fit = (k) => Math.floor(height * k) * Math.floor(width * k) <= MAX_PIXELS;
        let k = Math.max(1, window.devicePixelRatio || 1);
        if (!fit(k)) k = Math.sqrt(MAX_PIXELS / (height * width));
        while (k > 0.1 && !fit(k)) k *= 0.99;
        return { width: Math.floor(width * k), height: Math.floor(height * k) };
    }

    // A flat map keeps its poles at or beyond the picture's edges: no band beyond them is shown.
    function keepOnMap(v) {
        if (v.proj === 'ortho') return v;
        const half = v.height / 2 / worldPixelsPerDegree(v);
        const most = Math.max(0, 90 - half);
        return { ...v, clat: Math.min(most, Math.max(-most, v.clat)) };
    }

    // The form's numbers, or null after saying what is wrong with them.
    function readForm() {
        const errors = [];
        const values = {};
        for (const [name, lo, hi, whole] of FIELDS) {
            const input = f[name];
            const text = input.value.trim();
            const v = text === '' ? NaN : Number(text);
            const ok = Number.isFinite(v) && v >= lo && v <= hi && (!whole || Number.isInteger(v));
            input.setAttribute('aria-invalid', ok ? 'false' : 'true');
            if (!ok) {
                const kind = whole ? 'a whole number' : 'a number';
                errors.push(`${input.dataset.name} must be ${kind} between ${lo} and ${hi}`);
            }
            values[name] = v;
        }
        formError.textContent = errors.length ? `${errors.join('; ')}.` : '';
        return errors.length ? null : values;
    }

    function formView() {
        const v = readForm();
        if (!v) return null;
        const proj = f.proj.value;
        return {
            proj,
            ...size(proj),
            clat: v.clat,
            clon: v.clon,
            zoom: v.zoom,
            lakriv: f.lakriv.checked,
            polit: f.polit.checked,
            trans: f.trans.checked,
            grid: v.grid,
        };
    }

    function describe(v) {
        const ns = v.clat < 0 ? 'S' : 'N';
        const ew = v.clon < 0 ? 'W' : 'E';
        const kind = v.proj === 'ortho' ? 'Globe' : 'Flat world map';
        const layers = ['coastlines'];
        if (v.lakriv) layers.push('lakes and rivers');
        if (v.polit) layers.push('boundaries');
        if (v.proj === 'ortho' && v.trans) layers.push('the far side');
        const grid = v.grid ? `, grid every ${v.grid}°` : '';
        const deg = (d) => Math.round(Math.abs(d) * 100) / 100;
        return (
            `${kind} centred on ${deg(v.clat)}° ${ns}, ${deg(v.clon)}° ${ew}, ` +
            `zoom ${v.zoom}, showing ${layers.join(', ')}${grid}`
        );
    }

    let shown = null; // view of the picture on screen
    let pending = formView(); // view heading to
    let requested = null; // view of the picture last asked for
    let timer = 0;

    // Picture pixels per CSS pixel of the shown picture (below 1 only on very large screens).
    function pictureScale() {
        return img.naturalWidth && img.clientWidth ? img.naturalWidth / img.clientWidth : 1;
    }

    // Moves and scales the shown picture to stand in for `pending`, plus a drag of (dx, dy) CSS
    // pixels; settle makes it glide there.
    function place(settle = false) {
        stage.classList.toggle('settle', settle);
        const same =
            shown &&
            pending &&
            shown.proj === pending.proj &&
            shown.width === pending.width &&
            shown.height === pending.height;
        if (!same) {
            stage.style.transform = '';
            return;
        }
        const t = worldPreview(shown, pending);
        const k = 1 / pictureScale();
        stage.style.transform = `translate(${t.x * k}px, ${t.y * k}px) scale(${t.scale})`;
    }

    // The legend names the layers the picture shows, each by its colour.
    function showLegend(v) {
        const rows = [
            ['land', 'Land'],
            // Lakes are filled as water only where their shores are drawn.
            ['sea', v.lakriv ? 'Sea and lakes' : 'Sea'],
            ['coast', 'Coastlines'],
        ];
        if (v.lakriv) rows.push(['lakriv', 'Lakes and rivers']);
        if (v.polit) rows.push(['national', 'National borders'], ['internal', 'Internal borders']);
        if (v.grid) rows.push(['grid', `Grid, every ${v.grid}°`]);
        const title = doc.createElement('summary');
        title.className = 'legend-title';
        title.textContent = 'World map';
        const list = doc.createElement('ul');
        for (const [key, text] of rows) {
            const li = doc.createElement('li');
            li.dataset.layer = key;
            const swatch = doc.createElement('span');
            swatch.className = LINES.has(key) ? 'swatch line' : 'swatch';
            swatch.style.background = legendColour(key);
            li.append(swatch, text);
            list.append(li);
        }
        legend.replaceChildren(title, list);
    }

    function drawOverlay() {
        if (!shown) return;
        const layers = overlayLayers(worldProjection(shown), {
            coverage,
            granules,
            rects: selections.filter((s) => s.kind === 'rect'),
            points: selections.filter((s) => s.kind === 'point'),
            highlighted,
        });
        overlay.draw(shown.width, shown.height, layers);
    }

    function redraw() {
        clearTimeout(timer);
        timer = 0;
        if (!pending) return Promise.resolve(false);
        const v = settledView(keepOnMap(pending));
        pending = v;
        // The picture on screen or on its way already shows this view.
        if (requested && JSON.stringify(requested) === JSON.stringify(v)) {
            place(true);
            return Promise.resolve(false);
        }
        requested = v;
        // Write back what is sent, so the form never shows a value the picture does not, nor a
        // complaint about a value it no longer holds.
        f.clat.value = v.clat;
        f.clon.value = v.clon;
        f.zoom.value = v.zoom;
        f.grid.value = v.grid;
        readForm();
        f.trans.disabled = v.proj !== 'ortho';
        place(true);
        onChange('view');
        const pairs = [
            ['proj', v.proj],
            ['width', v.width],
            ['height', v.height],
            ['clat', v.clat],
            ['clon', v.clon],
            ['zoom', v.zoom],
            ['grid', v.grid],
            ['style', 'filled'],
        ];
        if (v.lakriv) pairs.push(['lakriv', 'yes']);
        if (v.polit) pairs.push(['polit', 'yes']);
        if (v.trans && v.proj === 'ortho') pairs.push(['trans', 'yes']);
        return picture.draw(pairs, describe(v)).then((ok) => {
            if (ok && requested === v) {
                shown = v;
                place(false);
                drawOverlay();
                showLegend(v);
            }
            // A failed picture may be asked for again (a newer request aborts the older one).
            if (!ok && requested === v) requested = null;
            return ok;
        });
    }

    // Coalesces bursts of changes (typing, wheel, resizing) into one request.
    function redrawSoon(delay = 150) {
        clearTimeout(timer);
        timer = setTimeout(redraw, delay);
    }

    // A new pending view from a gesture: shown at once by moving the picture, drawn soon.
    function headTo(v, delay) {
        pending = v;
        f.zoom.value = Math.round(v.zoom * 100) / 100;
        place(false);
        if (delay !== undefined) redrawSoon(delay);
    }

    // The form changed: every field is checked, and only a valid form is drawn.
    function fromForm(delay) {
        const v = formView();
        if (!v) {
            clearTimeout(timer);
            return;
        }
        pending = v;
        redrawSoon(delay);
    }

    form.addEventListener('submit', (e) => {
        e.preventDefault();
        const v = formView();
        if (v) {
            pending = v;
            redraw();
        } else form.querySelector('[aria-invalid="true"]').focus();
    });
    form.addEventListener('change', (e) => {
        if (e.target.name !== 'tool') fromForm(0);
    });
    form.addEventListener('input', (e) => {
        if (e.target.type === 'number') fromForm(400);
    });

    function zoomBy(factor) {
        if (!pending) return;
        const c = { x: Math.trunc(pending.width / 2), y: Math.trunc(pending.height / 2) };
        headTo(gestureView(pending, c.x, c.y, pending.zoom * factor), 150);
    }
    doc.getElementById('zoom-in').addEventListener('click', () => zoomBy(ZOOM_STEP));
    doc.getElementById('zoom-out').addEventListener('click', () => zoomBy(1 / ZOOM_STEP));

    // A client position in picture pixels of the pending view (which the frame shows, aligned).
    function framePoint(clientX, clientY) {
        const r = frame.getBoundingClientRect();
        const k = pictureScale();
        return {
            x: (clientX - r.left - frame.clientLeft) * k,
            y: (clientY - r.top - frame.clientTop) * k,
        };
    }

    // A client position in picture pixels of the shown picture, wherever it was moved.
    function picturePoint(clientX, clientY) {
        const r = img.getBoundingClientRect();
        return {
            x: ((clientX - r.left) * img.naturalWidth) / r.width,
            y: ((clientY - r.top) * img.naturalHeight) / r.height,
        };
    }

    function placeAt(clientX, clientY) {
        if (!shown || img.hidden) return null;
        const p = picturePoint(clientX, clientY);
        return worldPixelToLonLat(shown, p.x, p.y);
    }

    // The wheel scrolls the page unless the map has the focus or Ctrl/⌘ is held (a trackpad's
    // pinch comes as the wheel with Ctrl); a plain wheel over the map says how to zoom.
    let hintTimer = 0;
    function showHint(text, time) {
        hint.textContent = text;
        hint.hidden = false;
        clearTimeout(hintTimer);
        hintTimer = setTimeout(() => (hint.hidden = true), time);
    }
    frame.addEventListener(
        'wheel',
        (e) => {
            if (doc.activeElement !== frame && !e.ctrlKey && !e.metaKey) {
                const how = 'Hold Ctrl (⌘ on a Mac) while scrolling to zoom the map';
                showHint(`${how}, or click the map first`, HINT_TIME);
                return;
            }
            e.preventDefault();
            if (!pending) return;
            hint.hidden = true;
            const p = framePoint(e.clientX, e.clientY);
            const zoom = pending.zoom * wheelZoomFactor(e.deltaY, e.deltaMode);
            headTo(gestureView(pending, p.x, p.y, zoom), 200);
        },
        { passive: false },
    );

    // Pointers: one moves the map (or, selecting, adds a point or a rectangle), two pinch.
    const pointers = new Map(); // pointerId -> {x, y} client position
    let gesture = null;

    function selecting(e) {
        return f.tool.value === 'select' || e.shiftKey;
    }

    function pinchState() {
        const [a, b] = [...pointers.values()];
        return { d: Math.hypot(a.x - b.x, a.y - b.y), x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
    }

    frame.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || !pending) return;
        frame.focus({ preventScroll: true });
        frame.setPointerCapture(e.pointerId);
        e.preventDefault();
        pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
        clearTimeout(timer);
        if (pointers.size === 2) {
            const s = pinchState();
            box.hidden = true;
            gesture = { kind: 'pinch', base: pending, start: s, at: framePoint(s.x, s.y) };
        } else if (pointers.size === 1) {
            gesture = {
                kind: selecting(e) ? 'select' : 'move',
                id: e.pointerId,
                base: pending,
                x: e.clientX,
                y: e.clientY,
                lastY: e.clientY,
                moved: false,
                // A finger's move takes its first direction: up or down scrolls the page.
                swipe: e.pointerType === 'touch' && !selecting(e) ? 'undecided' : '',
            };
        }
    });

    function showCoords(e) {
        const p = placeAt(e.clientX, e.clientY);
        coords.hidden = !p;
        if (p) coords.textContent = formatLonLat(p.lon, p.lat);
    }

    frame.addEventListener('pointermove', (e) => {
        if (pointers.has(e.pointerId)) pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
        if (!gesture || gesture.kind !== 'pinch') showCoords(e);
        if (!gesture) return;
        const k = pictureScale();
        if (gesture.kind === 'pinch') {
            if (pointers.size < 2) return;
            const s = pinchState();
            const g = gesture;
            const zoom = g.base.zoom * (g.start.d > 0 ? s.d / g.start.d : 1);
            headTo(
                gestureView(
                    g.base,
                    g.at.x,
                    g.at.y,
                    zoom,
                    (s.x - g.start.x) * k,
                    (s.y - g.start.y) * k,
                ),
            );
            return;
        }
        if (e.pointerId !== gesture.id) return;
        const dx = e.clientX - gesture.x;
        const dy = e.clientY - gesture.y;
        if (gesture.swipe === 'undecided') {
            if (Math.hypot(dx, dy) < SWIPE_DECIDE) return;
            gesture.swipe = Math.abs(dy) > Math.abs(dx) ? 'scroll' : '';
            if (gesture.swipe) {
                gesture.kind = 'scroll';
                showHint('Use two fingers to move the map up or down', SWIPE_HINT_TIME);
            }
        }
        if (gesture.kind === 'scroll') {
            (doc.scrollingElement || doc.documentElement).scrollBy(0, gesture.lastY - e.clientY);
            gesture.lastY = e.clientY;
            return;
        }
        if (Math.hypot(dx, dy) >= DRAG_THRESHOLD) gesture.moved = true;
        if (!gesture.moved) return;
        if (gesture.kind === 'move') {
            const c = {
                x: Math.trunc(gesture.base.width / 2),
                y: Math.trunc(gesture.base.height / 2),
            };
            headTo(gestureView(gesture.base, c.x, c.y, gesture.base.zoom, dx * k, dy * k));
        } else {
            const r = frame.getBoundingClientRect();
            const b = box.style;
            b.left = `${Math.min(e.clientX, gesture.x) - r.left - frame.clientLeft}px`;
            b.top = `${Math.min(e.clientY, gesture.y) - r.top - frame.clientTop}px`;
            b.width = `${Math.abs(dx)}px`;
            b.height = `${Math.abs(dy)}px`;
            box.hidden = false;
        }
    });

    const endPointer = (e) => {
        if (!pointers.delete(e.pointerId) || !gesture) return;
        const g = gesture;
        if (g.kind === 'pinch') {
            // The pinch ends with its first lifted finger; the other starts nothing.
            gesture = null;
            redraw();
            return;
        }
        if (e.pointerId !== g.id) return;
        gesture = null;
        box.hidden = true;
        if (g.kind === 'scroll') return;
        if (g.kind === 'move') {
            if (g.moved && e.type === 'pointerup') redraw();
            else if (g.moved) headTo(g.base, 0);
            return;
        }
        if (e.type !== 'pointerup' || !addSelection) return;
        const a = placeAt(g.x, g.y);
        if (!g.moved) {
            if (a) addSelection({ kind: 'point', lon: a.lon, lat: a.lat });
            return;
        }
        const b = placeAt(e.clientX, e.clientY);
        if (a && b) addSelection({ kind: 'rect', ...rectFromCorners(a, b, g.x <= e.clientX) });
    };
    frame.addEventListener('pointerup', endPointer);
    frame.addEventListener('pointercancel', endPointer);
    frame.addEventListener('pointerleave', () => (coords.hidden = true));

    // Keyboard on the focused picture: arrows move by a tenth of the picture, +/- zoom.
    frame.addEventListener('keydown', (e) => {
        const step = {
            ArrowLeft: [1, 0],
            ArrowRight: [-1, 0],
            ArrowUp: [0, 1],
            ArrowDown: [0, -1],
        }[e.key];
        if (step && pending) {
            e.preventDefault();
            const v = pending;
            const c = { x: Math.trunc(v.width / 2), y: Math.trunc(v.height / 2) };
            headTo(
                gestureView(v, c.x, c.y, v.zoom, step[0] * v.width * 0.1, step[1] * v.height * 0.1),
                0,
            );
        } else if (e.key === '+' || e.key === '=') {
            e.preventDefault();
            zoomBy(ZOOM_STEP);
        } else if (e.key === '-') {
            e.preventDefault();
            zoomBy(1 / ZOOM_STEP);
        }
    });

    let lastWidth = frame.clientWidth;
    new ResizeObserver(() => {
        if (frame.clientWidth !== lastWidth) {
            lastWidth = frame.clientWidth;
            if (pending) {
                pending = { ...pending, ...size(pending.proj) };
                redrawSoon(250);
            }
        }
    }).observe(frame);
    window.addEventListener('resize', () => {
        if (pending) {
            pending = { ...pending, ...size(pending.proj) };
            redrawSoon(250);
        }
    });

    return {
        redraw,
        // The selection the world map adds to and shows.
        connect(list, add) {
            selections = list;
            addSelection = add;
        },
        selectionChanged: drawOverlay,
        // Turns the map to a place (a search result), at the zoom it has.
        centreOn(lon, lat) {
            if (!pending) return;
            pending = { ...pending, clat: lat, clon: lon };
            redraw();
        },
        // The listed granules (as the search answers them), drawn by their footprints.
        setGranules(list) {
            granules = list;
            drawOverlay();
        },
        // The coverage answer ({level, total, trixels}) shaded over the map, or null.
        setCoverage(answer) {
            coverage = answer;
            drawOverlay();
        },
        // The outline ([lon, lat] positions) drawn over the map, or null for none.
        highlight(outline) {
            highlighted = outline;
            drawOverlay();
        },
        // The view for the address bar, and back from it.
        getState() {
            const v = requested || pending;
            if (!v) return {};
            return {
                proj: v.proj,
                clat: v.clat,
                clon: v.clon,
                zoom: v.zoom,
                grid: v.grid,
                layers: ['lakriv', 'polit', 'trans'].filter((k) => v[k]),
            };
        },
        setState(s) {
            // A projection the choice does not offer would leave it empty, which the program
            // refuses; the choice then keeps what it shows.
            if ([...f.proj.options].some((o) => o.value === s.proj)) f.proj.value = s.proj;
            for (const k of ['clat', 'clon', 'zoom', 'grid'])
                if (s[k] !== undefined) f[k].value = s[k];
            if (s.layers)
                for (const k of ['lakriv', 'polit', 'trans']) f[k].checked = s.layers.includes(k);
            const v = formView();
            if (v) pending = v;
        },
    };
}

// The world view: a zelworld picture of the window's width whose projection, centre, zoom,
// layers and grid follow the form. Dragging the picture moves the centre, the wheel and the
// buttons zoom, arrow keys and +/- do the same from the keyboard. Every change redraws.

import { clamp, dragCentre, wrapLon, ZOOM_MAX, ZOOM_MIN } from './geo.js';
import { makePicture } from './picture.js';

// Largest picture asked for: well inside the installation's picture limit.
const MAX_PIXELS = 2000000;
const DRAG_THRESHOLD = 3; // pixels a press must move to count as a drag
const ZOOM_STEP = 1.25; // factor of one wheel notch or button press

export function initWorld(doc) {
    const form = doc.getElementById('world-form');
    const frame = doc.getElementById('world-frame');
    const img = doc.getElementById('world-img');
    const f = form.elements;
    const picture = makePicture({
        program: 'zelworld',
        img,
        message: doc.getElementById('world-message'),
        status: doc.getElementById('world-status'),
    });

    function size() {
        const width = Math.max(100, Math.floor(frame.clientWidth));
        const ratio = f.proj.value === 'ortho' ? 0.75 : 0.5;
        let height = Math.floor(Math.min(width * ratio, window.innerHeight * 0.7));
        height = Math.max(100, height);
        const scale = Math.min(1, Math.sqrt(MAX_PIXELS / (width * height)));
        return { width: Math.floor(width * scale), height: Math.floor(height * scale) };
    }

    function view() {
        const { width, height } = size();
        return {
            proj: f.proj.value,
            width,
            height,
            clat: Math.round(clamp(Number(f.clat.value) || 0, -90, 90)),
            clon: Math.round(wrapLon(Number(f.clon.value) || 0)),
            zoom: clamp(Number(f.zoom.value) || 1, ZOOM_MIN, ZOOM_MAX),
            lakriv: f.lakriv.checked,
            polit: f.polit.checked,
            trans: f.trans.checked,
            grid: Math.round(clamp(Number(f.grid.value) || 0, 0, 90)),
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
        return (
            `${kind} centred on ${Math.abs(v.clat)}° ${ns}, ${Math.abs(v.clon)}° ${ew}, ` +
            `zoom ${v.zoom}, showing ${layers.join(', ')}${grid}`
        );
    }

    let current = view(); // the view of the picture last asked for; drags start from it
    let timer = 0;

    function redraw() {
        clearTimeout(timer);
        timer = 0;
        const v = view();
        current = v;
        // Write back what is sent, so the form never shows a value the picture does not.
        f.clat.value = v.clat;
        f.clon.value = v.clon;
        f.zoom.value = v.zoom;
        f.grid.value = v.grid;
        f.trans.disabled = v.proj !== 'ortho';
        img.style.transform = '';
        const pairs = [
            ['proj', v.proj],
            ['width', v.width],
            ['height', v.height],
            ['clat', v.clat],
            ['clon', v.clon],
            ['zoom', v.zoom],
            ['grid', v.grid],
        ];
        if (v.lakriv) pairs.push(['lakriv', 'yes']);
        if (v.polit) pairs.push(['polit', 'yes']);
        if (v.trans && v.proj === 'ortho') pairs.push(['trans', 'yes']);
        return picture.draw(pairs, describe(v));
    }

    // Coalesces bursts of changes (typing, wheel, resizing) into one request.
    function redrawSoon(delay = 150) {
        clearTimeout(timer);
        timer = setTimeout(redraw, delay);
    }

    function zoomBy(factor) {
        const z = clamp(Number(f.zoom.value) * factor, ZOOM_MIN, ZOOM_MAX);
        f.zoom.value = Math.round(z * 100) / 100;
        redrawSoon();
    }

    function moveCentre(dx, dy) {
        const c = dragCentre(current, dx, dy);
        f.clat.value = c.clat;
        f.clon.value = c.clon;
        redrawSoon(0);
    }

    form.addEventListener('submit', (e) => {
        e.preventDefault();
        redraw();
    });
    form.addEventListener('change', () => redrawSoon(0));
    form.addEventListener('input', (e) => {
        if (e.target.type === 'number') redrawSoon(400);
    });
    doc.getElementById('zoom-in').addEventListener('click', () => zoomBy(ZOOM_STEP));
    doc.getElementById('zoom-out').addEventListener('click', () => zoomBy(1 / ZOOM_STEP));

    frame.addEventListener(
        'wheel',
        (e) => {
            e.preventDefault();
            zoomBy(e.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP);
        },
        { passive: false },
    );

    let drag = null; // {id, x, y} of the press being dragged
    frame.addEventListener('pointerdown', (e) => {
        if (e.button !== 0) return;
        drag = { id: e.pointerId, x: e.clientX, y: e.clientY };
        frame.setPointerCapture(e.pointerId);
        e.preventDefault();
    });
    frame.addEventListener('pointermove', (e) => {
        if (!drag || e.pointerId !== drag.id) return;
        img.style.transform = `translate(${e.clientX - drag.x}px, ${e.clientY - drag.y}px)`;
    });
    const endDrag = (e) => {
        if (!drag || e.pointerId !== drag.id) return;
        const dx = e.clientX - drag.x;
        const dy = e.clientY - drag.y;
        drag = null;
        if (Math.hypot(dx, dy) >= DRAG_THRESHOLD && e.type === 'pointerup') moveCentre(dx, dy);
        else img.style.transform = '';
    };
    frame.addEventListener('pointerup', endDrag);
    frame.addEventListener('pointercancel', endDrag);

    // Keyboard on the focused picture: arrows move by a tenth of the picture, +/- zoom.
    frame.addEventListener('keydown', (e) => {
        const step = {
            ArrowLeft: [1, 0],
            ArrowRight: [-1, 0],
            ArrowUp: [0, 1],
            ArrowDown: [0, -1],
        }[e.key];
        if (step) {
            e.preventDefault();
            moveCentre(step[0] * current.width * 0.1, step[1] * current.height * 0.1);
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
            redrawSoon(250);
        }
    }).observe(frame);
    window.addEventListener('resize', () => redrawSoon(250));

    return { redraw };
}

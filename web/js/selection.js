// The selection: points and rectangles the user picks on the flat picture (zelflat) or on the
// second picture (zelglobe: the globe or a polar view, as the user chooses), with the keyboard
// form as a second way in. A click (or a tap) adds a point, a drag (or one finger's) a rectangle;
// both pictures and the list are drawn again from the one list after every change. The programs
// draw the points, and the flat picture's rectangles, which are bands of meridians and parallels
// there; the page draws the rectangles on the globe and the polar views as the bands they are,
// and over both pictures the footprints of the granules the search lists (setGranules) and the
// coverage of all its matches (setCoverage). The base pictures and their geometry come from
// pics/pics.json, written beside the pictures by the tool that draws them. The world map adds to
// the same list and shows it (onChange tells it and the address bar of every change).

import {
    crosses180,
    flatPictureProjection,
    flatPixelToLonLat,
    FLAT_MARGIN_X,
    FLAT_MARGIN_Y,
    eastwardShorter,
    formatLonLat,
    globeLonLatToPixel,
    globePixelToLonLat,
    markPairs,
    overlayLayers,
    overlayProjection,
    polarLonLatToPixel,
    polarPixelToLonLat,
    rectFromCorners,
} from './geo.js';
import { makeOverlay } from './overlay.js';
import { makePicture } from './picture.js';

// CSS pixels a press must move to draw a rectangle instead of a point: more for a finger.
const DRAG_THRESHOLD = { mouse: 4, pen: 4, touch: 10 };

// What the page calls a base picture, and what the caption under it says.
function pictureLabel(pic) {
    if (pic.program === 'zelflat') return 'Flat world map';
    if (pic.projection === 'stereo')
        return pic.centerlat >= 0 ? 'North polar view' : 'South polar view';
    return `Globe centred on ${formatLonLat(pic.centerlon, pic.centerlat)}`;
}
function pictureCaption(pic) {
    if (pic.projection !== 'stereo') return 'Globe (only marks on the side facing you are shown)';
    const [pole, zero] = pic.centerlat >= 0 ? ['north', 'down'] : ['south', 'up'];
    return (
        `${pictureLabel(pic)}: the ${pole} pole at the centre, longitude 0° pointing ${zero}, ` +
        '90° E to the right (only marks on the picture are shown)'
    );
}

// pics: the contents of pics.json, {name: {file, program, width, height, and for zelglobe
// projection, radius, centerlat, centerlon}}.
export function initSelection(doc, pics, { onChange = () => {} } = {}) {
    const all = Object.values(pics);
    const flatPic = all.find((p) => p.program === 'zelflat');
    const globePics = all.filter((p) => p.program === 'zelglobe');
    if (!flatPic || globePics.length === 0)
        throw new Error('pics/pics.json lists no flat picture or no globe picture');
    const selections = []; // {id, kind: 'point'|'rect', lon, lat | west, south, east, north}
    let nextId = 1;
    const list = doc.getElementById('selection-list');
    const count = doc.getElementById('selection-count');
    const announce = doc.getElementById('selection-status');
    const flatForm = doc.getElementById('flat-form');
    let granules = []; // the listed granules, as the search answers them
    let coverage = null; // the coverage answer of the search, or null

    const flat = {
        img: doc.getElementById('flat-img'),
        frame: doc.getElementById('flat-frame'),
        box: doc.getElementById('flat-box'),
        coords: doc.getElementById('flat-coords'),
        overlay: makeOverlay(doc.getElementById('flat-overlay')),
        picture: makePicture({
            program: 'zelflat',
            img: doc.getElementById('flat-img'),
            message: doc.getElementById('flat-message'),
            status: doc.getElementById('flat-status'),
            frame: doc.getElementById('flat-frame'),
        }),
        // Picture pixel to position; the base picture's size is the answer's less the margins.
        toLonLat(x, y) {
            const w = this.img.naturalWidth - 2 * FLAT_MARGIN_X;
            const h = this.img.naturalHeight - 2 * FLAT_MARGIN_Y;
            return w > 0 && h > 0 ? flatPixelToLonLat(w, h, x, y) : null;
        },
        westFirst: (a, b, aLeft) => aLeft,
        // How the page draws over the picture; zelflat draws the rectangles itself.
        projection() {
            const w = this.img.naturalWidth - 2 * FLAT_MARGIN_X;
            const h = this.img.naturalHeight - 2 * FLAT_MARGIN_Y;
            return flatPictureProjection(w, h);
        },
        drawsRects: false,
    };
    // The second picture shows one of the zelglobe pictures at a time, chosen by viewChoice.
    const viewChoice = doc.getElementById('globe-view');
    const caption = doc.getElementById('globe-caption');
    const globe = {
        img: doc.getElementById('globe-img'),
        frame: doc.getElementById('globe-frame'),
        box: doc.getElementById('globe-box'),
        coords: doc.getElementById('globe-coords'),
        overlay: makeOverlay(doc.getElementById('globe-overlay')),
        picture: makePicture({
            program: 'zelglobe',
            img: doc.getElementById('globe-img'),
            message: doc.getElementById('globe-message'),
            status: doc.getElementById('globe-status'),
            frame: doc.getElementById('globe-frame'),
        }),
        pic: globePics[0],
        polar() {
            return this.pic.projection === 'stereo';
        },
        toLonLat(x, y) {
            return this.polar()
                ? polarPixelToLonLat(this.pic, x, y)
                : globePixelToLonLat(this.pic, x, y);
        },
        // Marks the picture can show: on the globe those on the side facing the viewer (the
        // program would draw hidden ones mirrored into the disc), on a polar view those that land
        // on the picture (a crosshair from off the picture would cross it at a wrong place).
        shows(lon, lat) {
            return this.polar()
                ? polarLonLatToPixel(this.pic, lon, lat).inside
                : globeLonLatToPixel(this.pic, lon, lat).near;
        },
        // On a polar view left is not west: a drag spans the shorter way round.
        westFirst(a, b, aLeft) {
            return this.polar() ? eastwardShorter(a, b) : aLeft;
        },
        projection() {
            return overlayProjection(this.pic);
        },
        // zelglobe would draw a rectangle as the screen rectangle between its corners; the page
        // draws it as the band it is.
        drawsRects: true,
    };
    for (const p of globePics) viewChoice.add(new Option(pictureLabel(p), p.file));
    function showView() {
        globe.pic = globePics.find((p) => p.file === viewChoice.value) || globePics[0];
        caption.textContent = pictureCaption(globe.pic);
    }
    showView();

    function describeMarks() {
        const points = selections.filter((s) => s.kind === 'point').length;
        const rects = selections.length - points;
        return (
            `${points} selection point${points === 1 ? '' : 's'}, ` +
            `${rects} selection rectangle${rects === 1 ? '' : 's'}`
        );
    }

    function drawFlat() {
        const pairs = [['map', flatPic.file]];
        const overlay = flatForm.elements.overlay.value;
        if (overlay) pairs.push(['grid', overlay]);
        pairs.push(...markPairs(selections));
        return flat.picture.draw(pairs, `${pictureLabel(flatPic)} with ${describeMarks()}`);
    }

    // The second picture gets the points it shows.
    function drawGlobe() {
        const p = globe.pic;
        const visible = selections.filter((s) => s.kind === 'point' && globe.shows(s.lon, s.lat));
        const pairs = [
            ['map', p.file],
            ['projection', p.projection],
            ['radius', p.radius],
            ['centerlat', p.centerlat],
            ['centerlon', p.centerlon],
            ['width', p.width],
            ['height', p.height],
            ...markPairs(visible),
        ];
        return globe.picture.draw(pairs, `${pictureLabel(p)} with ${describeMarks()}`);
    }

    function describe(s, n) {
        if (s.kind === 'point') return `Point ${n}: ${formatLonLat(s.lon, s.lat)}`;
        const across = crosses180(s) ? ' (across the 180° meridian)' : '';
        return (
            `Rectangle ${n}: from ${formatLonLat(s.west, s.north)} ` +
            `to ${formatLonLat(s.east, s.south)}${across}`
        );
    }

    function renderList() {
        list.replaceChildren();
        selections.forEach((s, i) => {
            const li = doc.createElement('li');
            const text = doc.createElement('span');
            text.textContent = describe(s, i + 1);
            const remove = doc.createElement('button');
            remove.type = 'button';
            remove.textContent = 'Remove';
            remove.setAttribute('aria-label', `Remove ${describe(s, i + 1)}`);
            remove.addEventListener('click', () => removeSelection(s.id, i));
            li.append(text, ' ', remove);
            li.dataset.kind = s.kind;
            list.append(li);
        });
        count.textContent = selections.length
            ? `${selections.length} selection${selections.length === 1 ? '' : 's'}`
            : 'Nothing selected yet.';
        doc.getElementById('clear-selections').disabled = selections.length === 0;
    }

    // What the page draws over a picture: the coverage, the listed granules, the rectangles the
    // program does not draw as searched and a highlighted granule's outline.
    let highlighted = null;
    function drawOverlay(view) {
        const layers = view.img.hidden
            ? []
            : overlayLayers(view.projection(), {
                  coverage,
                  granules,
                  rects: view.drawsRects ? selections.filter((s) => s.kind === 'rect') : [],
                  highlighted,
              });
        view.overlay.draw(view.img.naturalWidth, view.img.naturalHeight, layers);
    }
    function drawn(view) {
        return (ok) => {
            drawOverlay(view);
            return ok;
        };
    }

    // A change of the selection: the footprints and the coverage belong to the old one until the
    // search, which the change starts, answers for the new one.
    function redraw(record = true) {
        renderList();
        if (record) {
            granules = [];
            coverage = null;
            onChange('selection');
        }
        return Promise.all([drawFlat().then(drawn(flat)), drawGlobe().then(drawn(globe))]);
    }

    function add(s) {
        s.id = nextId++;
        selections.push(s);
        announce.textContent = `Added ${describe(s, selections.length)}.`;
        return redraw();
    }

    function removeSelection(id, index) {
        const i = selections.findIndex((s) => s.id === id);
        if (i < 0) return;
        const [gone] = selections.splice(i, 1);
        announce.textContent = `Removed ${describe(gone, index + 1)}.`;
        redraw();
        // Keep the keyboard in the list: focus the next remove button, or the list's heading.
        const buttons = list.querySelectorAll('button');
        (
            buttons[Math.min(i, buttons.length - 1)] || doc.getElementById('selection-heading')
        ).focus();
    }

    // Pointer on a picture: a click adds a point, a drag a rectangle (outlined while dragging).
    function attach(view) {
        view.frame.classList.add('fit');
        let press = null; // {id, x, y} in picture pixels of the press being followed
        const at = (e) => {
            const r = view.img.getBoundingClientRect();
            const sx = view.img.naturalWidth / r.width;
            const sy = view.img.naturalHeight / r.height;
            return { x: (e.clientX - r.left) * sx, y: (e.clientY - r.top) * sy, sx, sy };
        };
        // Whether the pointer at p moved far enough from the press to draw a rectangle.
        const dragged = (from, p) =>
            Math.hypot((p.x - from.x) / p.sx, (p.y - from.y) / p.sy) >=
            (DRAG_THRESHOLD[from.type] || DRAG_THRESHOLD.mouse);
        view.frame.addEventListener('pointerdown', (e) => {
            if (e.button !== 0 || view.img.hidden) return;
            // A second finger makes a pinch of the page, not a drawing.
            if (press) {
                press = null;
                view.box.hidden = true;
                return;
            }
            const p = at(e);
            press = { id: e.pointerId, type: e.pointerType, x: p.x, y: p.y };
            view.frame.setPointerCapture(e.pointerId);
            e.preventDefault();
        });
        view.frame.addEventListener('pointermove', (e) => {
            // The position under the pointer, as a click there would add it.
            const where = view.img.hidden ? null : at(e);
            const place = where && view.toLonLat(where.x, where.y);
            view.coords.hidden = !place;
            if (place) view.coords.textContent = formatLonLat(place.lon, place.lat);
            if (!press || e.pointerId !== press.id) return;
            const p = where;
            const b = view.box.style;
            b.left = `${Math.min(p.x, press.x) / p.sx}px`;
            b.top = `${Math.min(p.y, press.y) / p.sy}px`;
            b.width = `${Math.abs(p.x - press.x) / p.sx}px`;
            b.height = `${Math.abs(p.y - press.y) / p.sy}px`;
            view.box.hidden = !dragged(press, p);
        });
        const finish = (e) => {
            if (!press || e.pointerId !== press.id) return;
            const start = press;
            press = null;
            view.box.hidden = true;
            if (e.type !== 'pointerup') return;
            const p = at(e);
            const a = view.toLonLat(start.x, start.y);
            if (!dragged(start, p)) {
                if (a) add({ kind: 'point', lon: a.lon, lat: a.lat });
                else announce.textContent = 'That place is not on the map.';
                return;
            }
            const b = view.toLonLat(p.x, p.y);
            if (!a || !b) {
                announce.textContent = 'Both corners of a rectangle must lie on the map.';
                return;
            }
            add({ kind: 'rect', ...rectFromCorners(a, b, view.westFirst(a, b, start.x <= p.x)) });
        };
        view.frame.addEventListener('pointerup', finish);
        view.frame.addEventListener('pointercancel', finish);
        view.frame.addEventListener('pointerleave', () => (view.coords.hidden = true));
    }
    attach(flat);
    attach(globe);

    // The keyboard form: numbers checked here, so the programs only ever see valid marks.
    function readNumber(form, name, lo, hi, errors) {
        const input = form.elements[name];
        const v = input.value.trim() === '' ? NaN : Number(input.value);
        const ok = Number.isFinite(v) && v >= lo && v <= hi;
        input.setAttribute('aria-invalid', ok ? 'false' : 'true');
        if (!ok)
            errors.push(`${input.labels[0].textContent.trim()} must be between ${lo} and ${hi}`);
        return v;
    }
    function formError(form, errors) {
        const out = form.querySelector('.form-error');
        out.textContent = errors.length ? `${errors.join('; ')}.` : '';
        if (errors.length) form.querySelector('[aria-invalid="true"]').focus();
        return errors.length > 0;
    }
    doc.getElementById('point-form').addEventListener('submit', (e) => {
        e.preventDefault();
        const form = e.target;
        const errors = [];
        const lon = readNumber(form, 'lon', -180, 180, errors);
        const lat = readNumber(form, 'lat', -90, 90, errors);
        if (!formError(form, errors)) add({ kind: 'point', lon, lat });
    });
    doc.getElementById('rect-form').addEventListener('submit', (e) => {
        e.preventDefault();
        const form = e.target;
        const errors = [];
        const west = readNumber(form, 'west', -180, 180, errors);
        const east = readNumber(form, 'east', -180, 180, errors);
        const south = readNumber(form, 'south', -90, 90, errors);
        const north = readNumber(form, 'north', -90, 90, errors);
        if (!errors.length && south > north) {
            form.elements.south.setAttribute('aria-invalid', 'true');
            errors.push('South must not lie north of North');
        }
        if (!formError(form, errors)) add({ kind: 'rect', west, south, east, north });
    });
    doc.getElementById('clear-selections').addEventListener('click', () => {
        selections.length = 0;
        announce.textContent = 'All selections removed.';
        redraw();
        // The button is disabled now; the keyboard stays in the list, at its heading.
        doc.getElementById('list-heading').focus();
    });
    flatForm.addEventListener('change', () => {
        onChange('pictures');
        drawFlat().then(drawn(flat));
    });
    viewChoice.addEventListener('change', () => {
        showView();
        onChange('pictures');
        drawGlobe().then(drawn(globe));
    });

    return {
        redraw,
        selections,
        add,
        // The listed granules (as the search answers them), outlined on both pictures.
        setGranules(list) {
            granules = list;
            drawOverlay(flat);
            drawOverlay(globe);
        },
        // The coverage answer ({level, total, trixels}) shaded on both pictures, or null.
        setCoverage(answer) {
            coverage = answer;
            drawOverlay(flat);
            drawOverlay(globe);
        },
        // The outline ([lon, lat] positions) drawn over both pictures, or null for none.
        highlight(outline) {
            highlighted = outline;
            drawOverlay(flat);
            drawOverlay(globe);
        },
        // The selection and the pictures' choices for the address bar, and back from it.
        getState() {
            return {
                sel: selections.map((s) => ({ ...s })),
                lines: flatForm.elements.overlay.value,
                second: viewChoice.value,
            };
        },
        setState(st) {
            selections.length = 0;
            for (const s of st.sel || []) selections.push({ ...s, id: nextId++ });
            flatForm.elements.overlay.value = st.lines || '';
            if (st.second && globePics.some((p) => p.file === st.second))
                viewChoice.value = st.second;
            else viewChoice.selectedIndex = 0;
            showView();
        },
    };
}

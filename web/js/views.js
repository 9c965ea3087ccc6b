// The views of the main map area: the world map, the flat picture and the second picture (globe
// or polar view), one shown at a time behind tabs. The selection works on each as it is shown;
// the legend floats over the bottom right corner of the picture in view, and a place chosen from
// the results is brought into the view shown.

import { FLAT_MARGIN_X, FLAT_MARGIN_Y, flatLonLatToPixel } from './geo.js';

export const VIEWS = ['world', 'flat', 'globe'];

// world: the world map (centreOn); onChange tells the address bar.
export function initViews(doc, { world, onChange = () => {} }) {
    const area = doc.querySelector('.map-area');
    const legend = doc.getElementById('map-legend');
    const tabs = VIEWS.map((name) => doc.getElementById(`tab-${name}`));
    const panels = VIEWS.map((name) => doc.getElementById(`view-${name}`));
    let current = 'world';

    function frameInView() {
        return doc.getElementById(`${current}-frame`);
    }

    // The legend's corner follows the visible part of the frame in view.
    function placeLegend() {
        const a = area.getBoundingClientRect();
        const f = frameInView().getBoundingClientRect();
        const right = Math.max(0, a.right - Math.min(f.right, a.right));
        const bottom = Math.max(0, a.bottom - Math.min(f.bottom, a.bottom));
        legend.style.right = `${right + 8}px`;
        legend.style.bottom = `${bottom + 8}px`;
    }

    function show(name, { focus = false, record = true } = {}) {
        if (!VIEWS.includes(name)) return;
        current = name;
        VIEWS.forEach((n, i) => {
            const on = n === name;
            tabs[i].setAttribute('aria-selected', String(on));
            tabs[i].tabIndex = on ? 0 : -1;
            panels[i].hidden = !on;
        });
        legend.dataset.view = name;
        if (focus) tabs[VIEWS.indexOf(name)].focus();
        placeLegend();
        if (record) onChange('view');
    }

    tabs.forEach((tab, i) => {
        tab.addEventListener('click', () => show(VIEWS[i]));
        // Arrow keys move between the tabs, as in every tab list.
        tab.addEventListener('keydown', (e) => {
            const step = { ArrowLeft: -1, ArrowRight: 1, Home: -i, End: VIEWS.length - 1 - i }[
                e.key
            ];
            if (step === undefined) return;
            e.preventDefault();
            show(VIEWS[(i + step + VIEWS.length) % VIEWS.length], { focus: true });
        });
    });
    const watch = new ResizeObserver(placeLegend);
    watch.observe(area);
    for (const name of VIEWS) watch.observe(doc.getElementById(`${name}-frame`));
    window.addEventListener('resize', placeLegend);

    // Brings a place into the view shown: the world map turns to it, the flat picture scrolls to
    // it, and from the second picture, a prepared picture that cannot turn, the page goes to the
    // world map turned to it.
    function bringIntoView(lon, lat) {
        if (current === 'flat') {
            const img = doc.getElementById('flat-img');
            const scroller = doc.querySelector('#flat-frame .scroller');
            const w = img.naturalWidth - 2 * FLAT_MARGIN_X;
            const h = img.naturalHeight - 2 * FLAT_MARGIN_Y;
            if (w > 0 && h > 0) {
                const p = flatLonLatToPixel(w, h, lon, lat);
                const k = img.clientWidth / img.naturalWidth;
                scroller.scrollTo({
                    left: p.x * k - scroller.clientWidth / 2,
                    top: p.y * k - scroller.clientHeight / 2,
                });
                const r = img.getBoundingClientRect();
                const y = r.top + p.y * k;
                if (y < 0 || y > window.innerHeight) window.scrollBy(0, y - window.innerHeight / 2);
            }
            return;
        }
        if (current === 'globe') show('world');
        world.centreOn(lon, lat);
    }

    return {
        show,
        bringIntoView,
        placeLegend,
        current: () => current,
    };
}

// The page's state in its address: the world view, the selection, the pictures' choices and the
// search, so that a reload, back and forward, and a shared link bring them back. Pure functions
// from state to query text and back; the page decides when to write (main.js).
//
//   proj, clat, clon, zoom, grid   the world view; layers=lakriv,polit,trans (those switched on)
//   tab=flat | tab=globe           the map view shown, when not the world map
//   sel=LON,LAT | sel=W,S,E,N      the selection in list order, points and rectangles
//   lines, second                  the flat picture's lines and the second picture's base picture
//   coll (repeated), start, end, order=newest, page   the search

const VIEW_KEYS = ['proj', 'clat', 'clon', 'zoom', 'grid'];

function numbers(text, count) {
    const parts = text.split(',');
    if (parts.length !== count || parts.some((p) => p.trim() === '')) return null;
    const v = parts.map(Number);
    return v.every(Number.isFinite) ? v : null;
}

// A selection from its address form, or null when it is not a valid one.
function readSelection(text) {
    const p = numbers(text, 2);
    if (p) {
        const [lon, lat] = p;
        return Math.abs(lon) <= 180 && Math.abs(lat) <= 90 ? { kind: 'point', lon, lat } : null;
    }
    const r = numbers(text, 4);
    if (!r) return null;
    const [west, south, east, north] = r;
    const ok =
        [west, east].every((v) => Math.abs(v) <= 180) &&
        [south, north].every((v) => Math.abs(v) <= 90) &&
        south <= north;
    return ok ? { kind: 'rect', west, south, east, north } : null;
}

// The state in a query string (from location.search): {view, sel, lines, second, search}; a
// part the address does not name is left out, so the page keeps its defaults.
export function readAddress(search) {
    const q = new URLSearchParams(search);
    const view = {};
    for (const k of VIEW_KEYS) if (q.has(k)) view[k] = q.get(k);
    if (q.has('layers')) view.layers = q.get('layers').split(',').filter(Boolean);
    const state = { view, sel: q.getAll('sel').map(readSelection).filter(Boolean) };
    if (['flat', 'globe'].includes(q.get('tab'))) state.tab = q.get('tab');
    if (q.has('lines')) state.lines = q.get('lines');
    if (q.has('second')) state.second = q.get('second');
    state.search = {
        // Absent: every collection; "coll=" alone: none.
        collections: q.has('coll') ? q.getAll('coll').filter(Boolean) : null,
        start: q.get('start') || '',
        end: q.get('end') || '',
        order: q.get('order') === 'newest' ? 'newest' : 'oldest',
        page: Math.max(1, Math.trunc(Number(q.get('page'))) || 1),
    };
    return state;
}

// The query string ("?…", or "" when there is nothing to say) of a state as readAddress reads it.
export function writeAddress(state) {
    const q = new URLSearchParams();
    const v = state.view || {};
    for (const k of VIEW_KEYS) if (v[k] !== undefined && v[k] !== '') q.append(k, String(v[k]));
    if (v.layers) q.append('layers', v.layers.join(','));
    if (state.tab && state.tab !== 'world') q.append('tab', state.tab);
    for (const s of state.sel || []) {
        const n = s.kind === 'point' ? [s.lon, s.lat] : [s.west, s.south, s.east, s.north];
        q.append('sel', n.join(','));
    }
    if (state.lines) q.append('lines', state.lines);
    if (state.second) q.append('second', state.second);
    const s = state.search;
    if (s) {
        if (s.collections && s.collections.length === 0) q.append('coll', '');
        for (const c of s.collections || []) q.append('coll', c);
        if (s.start) q.append('start', s.start);
        if (s.end) q.append('end', s.end);
        if (s.order === 'newest') q.append('order', 'newest');
        if (s.page > 1) q.append('page', String(s.page));
    }
    const text = q.toString().replace(/%2C/gi, ',');
    return text ? `?${text}` : '';
}

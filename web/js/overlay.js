// Lines, areas and marks the page draws itself over a program's picture (an <svg> laid over the
// <img>): the selection where the program would draw it otherwise than it is searched, the
// footprints of the listed granules, the coverage of all matches and the outline of the granule
// a search result points at. Coordinates are the picture's own pixels; the <svg> scales with it.

const SVG = 'http://www.w3.org/2000/svg';

function pathData(lines, close = false) {
    return lines
        .map((line) => line.map(([x, y], i) => `${i ? 'L' : 'M'}${x.toFixed(1)} ${y.toFixed(1)}`))
        .map((parts) => parts.join('') + (close ? 'Z' : ''))
        .join('');
}

// Crosshair of a selection point at (x, y): a short cross inside a ring.
function crossData(x, y) {
    const r = 7;
    return (
        `M${x - r - 4} ${y}H${x - 3}M${x + 3} ${y}H${x + r + 4}` +
        `M${x} ${y - r - 4}V${y - 3}M${x} ${y + 3}V${y + r + 4}` +
        `M${x + r} ${y}A${r} ${r} 0 1 0 ${x - r} ${y}A${r} ${r} 0 1 0 ${x + r} ${y}`
    );
}

// A granule too small to outline at this scale: a small plus at its centre.
function plusData(x, y) {
    const r = 4;
    return `M${x - r} ${y}H${x + r}M${x} ${y - r}V${y + r}`;
}

// Ties an <svg> to a picture. draw(width, height, layers) replaces what it shows; each layer is
// {className, lines: [[[x, y], …], …], points: [{x, y}] (crosshairs), marks: [{x, y}] (small
// pluses), areas: [{rings, fill}] (filled by the even-odd rule), clip: {x, y, width, height}}.
// Every line is drawn twice, a light halo under a dark line, so it reads on land, sea and marks
// alike; areas are drawn as they are, their look set by the layer's class.
export function makeOverlay(svg) {
    const clipId = `${svg.id || 'overlay'}-clip`;
    function draw(width, height, layers) {
        svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
        svg.replaceChildren();
        layers.forEach((layer, n) => {
            const group = document.createElementNS(SVG, 'g');
            if (layer.clip) {
                const clip = document.createElementNS(SVG, 'clipPath');
                clip.id = `${clipId}-${n}`;
                const rect = document.createElementNS(SVG, 'rect');
                for (const k of ['x', 'y', 'width', 'height']) rect.setAttribute(k, layer.clip[k]);
                clip.append(rect);
                svg.append(clip);
                group.setAttribute('clip-path', `url(#${clip.id})`);
            }
            for (const area of layer.areas || []) {
                const path = document.createElementNS(SVG, 'path');
                path.setAttribute('class', `${layer.className} area`);
                path.setAttribute('fill-rule', 'evenodd');
                path.style.fill = area.fill;
                path.setAttribute('d', pathData(area.rings, true));
                group.append(path);
            }
            let d = pathData(layer.lines || []);
            for (const p of layer.points || []) d += crossData(p.x, p.y);
            for (const p of layer.marks || []) d += plusData(p.x, p.y);
            if (d)
                for (const part of ['halo', 'line']) {
                    const path = document.createElementNS(SVG, 'path');
                    path.setAttribute('class', `${layer.className} ${part}`);
                    path.setAttribute('d', d);
                    group.append(path);
                }
            if (group.childNodes.length) svg.append(group);
        });
    }
    return { draw };
}

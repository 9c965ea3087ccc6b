// Lines and marks the page draws itself over a program's picture (an <svg> laid over the <img>):
// the selection on the world map, whose program draws no marks, and the outline of the granule a
// search result points at. Coordinates are the picture's own pixels; the <svg> scales with it.

const SVG = 'http://www.w3.org/2000/svg';

function pathData(lines) {
    return lines
        .map((line) => line.map(([x, y], i) => `${i ? 'L' : 'M'}${x.toFixed(1)} ${y.toFixed(1)}`))
        .map((parts) => parts.join(''))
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

// Ties an <svg> to a picture. draw(width, height, layers) replaces what it shows; each layer is
// {className, lines: [[[x, y], …], …], points: [{x, y}]}. Every shape is drawn twice, a light halo
// under a dark line, so it reads on land, sea and marks alike.
export function makeOverlay(svg) {
    function draw(width, height, layers) {
        svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
        svg.replaceChildren();
        for (const layer of layers) {
            let d = pathData(layer.lines || []);
            for (const p of layer.points || []) d += crossData(p.x, p.y);
            if (!d) continue;
            for (const part of ['halo', 'line']) {
                const path = document.createElementNS(SVG, 'path');
                path.setAttribute('class', `${layer.className} ${part}`);
                path.setAttribute('d', d);
                svg.append(path);
            }
        }
    }
    return { draw };
}

// One picture of the page drawn by a program: fetches the answer, shows a GIF in the <img>, and
// shows a failure page (or any other answer that is not a picture) as readable text in place of
// the picture. Each new request cancels the one before it, so a slow answer never replaces a
// newer picture. While an answer is awaited the old picture stays, dimmed under a spinner.

import { buildRequest, requestInit } from './geo.js';

// The two lines of the programs' failure page that say what went wrong.
export function failureSummary(text) {
    const reason = /^Dying gasp:\s*(.*)$/m.exec(text);
    const low = /^Low-level error:\s*(.*)$/m.exec(text);
    // A low-level error with an empty text ("(0) ") adds nothing to the reason.
    const detail = low && !/^\(-?\d+\)\s*$/.test(low[1]) ? low[1] : '';
    return { reason: reason ? reason[1] : '', detail };
}

// An HTML error page of the server, as plain text.
export function htmlToText(html) {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    return (doc.body ? doc.body.textContent : html).replace(/\s+\n/g, '\n').trim();
}

// Ties an <img>, its message box and its status line to a program. The returned object's
// draw(pairs, alt) requests and shows a picture and resolves to true when a picture is shown.
// frame, the element around the picture, is marked busy while an answer is awaited.
export function makePicture({ program, img, message, status, frame }) {
    let controller = null; // the request in flight, cancelled by the next draw
    let objectUrl = null; // the shown picture's blob URL, revoked when replaced

    function showMessage(title, reason, detail, full) {
        // The message takes the picture's place at the picture's size, so nothing around moves.
        if (!img.hidden) {
            frame.style.minWidth = `${frame.offsetWidth}px`;
            frame.style.minHeight = `${frame.offsetHeight}px`;
        }
        img.hidden = true;
        message.hidden = false;
        message.replaceChildren();
        const h = document.createElement('p');
        h.className = 'message-title';
        h.textContent = title;
        message.append(h);
        if (reason) {
            const p = document.createElement('p');
            p.className = 'message-reason';
            p.textContent = reason;
            message.append(p);
        }
        if (detail) {
            const p = document.createElement('p');
            p.className = 'message-detail';
            p.textContent = detail;
            message.append(p);
        }
        if (full) {
            const details = document.createElement('details');
            const summary = document.createElement('summary');
            summary.textContent = 'Full answer of the server';
            const pre = document.createElement('pre');
            pre.textContent = full;
            details.append(summary, pre);
            message.append(details);
        }
        // The message box is an alert and speaks for itself; the status line only says "Drawing…".
        status.textContent = '';
    }

    async function show(blob, alt) {
        const url = URL.createObjectURL(blob);
        const loaded = new Promise((resolve) => {
            img.onload = () => resolve(true);
            img.onerror = () => resolve(false);
        });
        img.alt = alt;
        img.src = url;
        if (!(await loaded)) {
            URL.revokeObjectURL(url);
            return false;
        }
        if (objectUrl) URL.revokeObjectURL(objectUrl);
        objectUrl = url;
        img.hidden = false;
        message.hidden = true;
        frame.style.minWidth = frame.style.minHeight = '';
        return true;
    }

    async function draw(pairs, alt) {
        if (controller) controller.abort();
        const mine = new AbortController();
        controller = mine;
        const req = buildRequest(program, pairs);
        status.textContent = 'Drawing…';
        img.setAttribute('aria-busy', 'true');
        frame.classList.add('busy');
        try {
            const res = await fetch(req.url, requestInit(req, mine.signal));
            const type = (res.headers.get('Content-Type') || '').toLowerCase();
            if (res.ok && type.startsWith('image/gif')) {
                const blob = await res.blob();
                if (mine.signal.aborted) return false;
                if (await show(blob, alt)) {
                    status.textContent = '';
                    return true;
                }
                showMessage('The picture could not be shown:', 'the answer is not a readable GIF.');
                return false;
            }
            const text = await res.text();
            if (mine.signal.aborted) return false;
            if (type.startsWith('text/plain')) {
                const s = failureSummary(text);
                showMessage('The map could not be drawn:', s.reason, s.detail, text);
            } else {
                const body = type.startsWith('text/html') ? htmlToText(text) : text.slice(0, 2000);
                showMessage(
                    `The map server answered ${res.status} ${res.statusText}.`,
                    body.split('\n')[0],
                    '',
                    body,
                );
            }
            return false;
        } catch (err) {
            if (mine.signal.aborted) return false;
            // The browser's own words ("Failed to fetch") say nothing to a reader.
            showMessage(
                'The map server could not be reached.',
                'It may be down or the network cut off; the picture is asked for again with the ' +
                    'next change.',
            );
            return false;
        } finally {
            if (controller === mine) {
                controller = null;
                img.removeAttribute('aria-busy');
                frame.classList.remove('busy');
            }
        }
    }

    return { draw };
}

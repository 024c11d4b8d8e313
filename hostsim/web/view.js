// The view of the drawing: it follows the drawing's box when the window or the toolbars change
// its size, keeps the views before for Zoom previous, zooms to a window of two corners, zooms
// as plug-ins ask (ads_zoomscale), and shows what plug-ins draw on the screen (ads_gdi_*) until
// the view is drawn again. The side columns become panels of their own on a narrow window.
'use strict';

const viewLoop = {
  box: [0, 0],        // the drawing's box in pixels, as the view was last fitted to it
  applied: null,      // the view as this file last saw it applied: {s, tx, ty}
  // What the user last chose to see: its middle and size in drawing units, and its scale. A
  // smaller box shows the same, zoomed out as far as needed; a larger one the same scale.
  region: null,
  cause: '',          // why the next applyView happens: 'resize', 'previous', 'zoom' or ''
  previous: [],       // the views before, the last one last
  lastChange: 0,      // when the view last changed (performance.now)
  zoomedIn: '',       // the command whose zooms were kept for Zoom previous
  window: null,       // the zoom window being chosen: {first: [x, y] or null}
};

function sameView(a, b) { return a && b && a.s === b.s && a.tx === b.tx && a.ty === b.ty; }

function regionOf(v, [w, h]) {
  return { cx: (w / 2 - v.tx) / v.s, cy: (v.ty - h / 2) / v.s, w: w / v.s, h: h / v.s, s: v.s };
}

// Called by applyView each time the view is set.
function viewApplied() {
  const v = state.view;
  const now = performance.now();
  const cause = viewLoop.cause;
  viewLoop.cause = '';
  if (viewLoop.applied && !sameView(v, viewLoop.applied)) {
    // A pan or a wheel's zooms in one go count as one change; a plug-in's zooms as one per command.
    let keep = cause === '' && now - viewLoop.lastChange > 700;
    if (cause === 'zoom') {
      const running = (state.session && state.session.running) || '';
      keep = viewLoop.zoomedIn !== running;
      viewLoop.zoomedIn = running;
    }
    if (keep) {
      viewLoop.previous.push({ ...viewLoop.applied });
      if (viewLoop.previous.length > 50) viewLoop.previous.shift();
    }
    clearScreenDrawing();
  }
  if (cause !== 'resize') viewLoop.lastChange = now;
  viewLoop.applied = { s: v.s, tx: v.tx, ty: v.ty };
  if (cause !== 'resize' && viewLoop.box[0] > 0) viewLoop.region = regionOf(v, viewLoop.box);
  $('zoom-previous').disabled = viewLoop.previous.length === 0;
}

// A command ended: the next one's zooms are a change of their own for Zoom previous.
function commandEnded() { viewLoop.zoomedIn = ''; }

function setViewTo(v, cause) {
  viewLoop.cause = cause;
  Object.assign(state.view, v);
  applyView();
}

// The box changed size: the middle of what was in view stays in the middle, at the same
// scale where it fits.
function boxResized(w, h) {
  const [ow, oh] = viewLoop.box;
  viewLoop.box = [w, h];
  if (!w || !h) return;
  // A view set without applyView (or before the box had a size) is taken as it is now.
  if (!viewLoop.region || !sameView(state.view, viewLoop.applied)) {
    if (!ow || !oh) { viewLoop.region = regionOf(state.view, [w, h]); return; }
    viewLoop.region = regionOf(state.view, [ow, oh]);
  }
  const r = viewLoop.region;
  const s = Math.min(r.s, w / r.w, h / r.h);
  setViewTo({ s, tx: w / 2 - s * r.cx, ty: h / 2 + s * r.cy }, 'resize');
}

function zoomPrevious() {
  const v = viewLoop.previous.pop();
  if (v) setViewTo(v, 'previous');
}

// Shows the drawing's rectangle between two points (in drawing units) as large as it fits.
function zoomToRect(a, b) {
  const [w, h] = viewLoop.box;
  const rw = Math.max(Math.abs(b[0] - a[0]), 1e-9), rh = Math.max(Math.abs(b[1] - a[1]), 1e-9);
  const s = Math.min(w / rw, h / rh);
  const cx = (a[0] + b[0]) / 2, cy = (a[1] + b[1]) / 2;
  setViewTo({ s, tx: w / 2 - s * cx, ty: h / 2 + s * cy }, '');
}

// The plug-in zoomed the view by factor, about the middle of the box.
function zoomScale(factor) {
  if (!(factor > 0) || !isFinite(factor)) return;
  const [w, h] = viewLoop.box, v = state.view;
  setViewTo({ s: v.s * factor, tx: w / 2 - (w / 2 - v.tx) * factor, ty: h / 2 - (h / 2 - v.ty) * factor }, 'zoom');
  showRunning('view zoomed by ' + factor);
}

// ---------------------------------------------------------------- zoom window

function startZoomWindow() {
  viewLoop.window = { first: null };
  $('zoom-window').classList.add('active');
  $('overlay').classList.add('zooming');
  notice('Zoom window: click one corner, then the other (Escape stops).', 'info');
}

function endZoomWindow() {
  viewLoop.window = null;
  $('zoom-box').hidden = true;
  $('zoom-window').classList.remove('active');
  $('overlay').classList.remove('zooming');
}

function boxPoint(ev) {
  const r = $('overlay').getBoundingClientRect();
  return [ev.clientX - r.left, ev.clientY - r.top];
}

function screenToWorld([x, y]) {
  const v = state.view;
  return [(x - v.tx) / v.s, (v.ty - y) / v.s];
}

function drawZoomBox(a, b) {
  const z = $('zoom-box');
  z.hidden = false;
  z.style.left = Math.min(a[0], b[0]) + 'px';
  z.style.top = Math.min(a[1], b[1]) + 'px';
  z.style.width = Math.abs(b[0] - a[0]) + 'px';
  z.style.height = Math.abs(b[1] - a[1]) + 'px';
}

// While a zoom window is chosen, the pointer is the window's: a request that waits gets
// nothing of it. The corners are two clicks, or the ends of a drag.
function setupZoomWindow() {
  const svg = $('overlay');
  const finish = (p) => {
    const a = viewLoop.window.first;
    endZoomWindow();
    if (Math.abs(p[0] - a[0]) < 3 && Math.abs(p[1] - a[1]) < 3) return;
    zoomToRect(screenToWorld(a), screenToWorld(p));
  };
  svg.addEventListener('pointerdown', (ev) => {
    if (!viewLoop.window || ev.button !== 0) return;
    ev.stopImmediatePropagation();
    ev.preventDefault();
    const p = boxPoint(ev);
    if (!viewLoop.window.first) viewLoop.window.first = p;
    else finish(p);
  }, { capture: true });
  svg.addEventListener('pointermove', (ev) => {
    if (!viewLoop.window) return;
    ev.stopImmediatePropagation();
    if (viewLoop.window.first) drawZoomBox(viewLoop.window.first, boxPoint(ev));
  }, { capture: true });
  svg.addEventListener('pointerup', (ev) => {
    if (!viewLoop.window || !viewLoop.window.first || ev.button !== 0) return;
    const p = boxPoint(ev), a = viewLoop.window.first;
    // The end of a drag is the second corner; a click waits for the second click.
    if (Math.abs(p[0] - a[0]) >= 3 || Math.abs(p[1] - a[1]) >= 3) { ev.stopImmediatePropagation(); finish(p); }
  }, { capture: true });
}

// ---------------------------------------------------------------- screen drawing

function clearScreenDrawing() {
  const s = document.getElementById('screen');
  if (s && s.firstChild) s.textContent = '';
}

// A box or a text of ads_gdi_*, in pixels of the box from its top-left corner.
function drawScreenItem(item) {
  let el;
  const c = color(item.color);
  if (item.shape === 'bar') {
    const [x1, y1, x2, y2] = item.corners;
    el = document.createElementNS(SVG, 'rect');
    el.setAttribute('x', Math.min(x1, x2));
    el.setAttribute('y', Math.min(y1, y2));
    el.setAttribute('width', Math.abs(x2 - x1));
    el.setAttribute('height', Math.abs(y2 - y1));
    el.setAttribute('fill', c);
  } else if (item.shape === 'text') {
    el = document.createElementNS(SVG, 'text');
    el.setAttribute('x', item.at[0]);
    el.setAttribute('y', item.at[1]);
    el.setAttribute('font-size', item.height);
    el.setAttribute('fill', c);
    el.textContent = item.text;
  } else {
    return;
  }
  $('screen').appendChild(el);
}

// ---------------------------------------------------------------- the narrow page

// Below about 1,000 pixels the commands and the journal are panels over the drawing, each
// opened by its button; running a command closes the commands' panel.
function togglePanel(which) {
  const open = !document.body.classList.contains('show-' + which);
  document.body.classList.remove('show-commands', 'show-journal');
  if (open) document.body.classList.add('show-' + which);
}

function closeCommandsPanel() { document.body.classList.remove('show-commands'); }

function setupView() {
  new ResizeObserver((entries) => {
    const r = entries[entries.length - 1].contentRect;
    boxResized(r.width, r.height);
  }).observe($('drawing-box'));
  setupZoomWindow();
  $('zoom-window').onclick = () => (viewLoop.window ? endZoomWindow() : startZoomWindow());
  $('zoom-previous').onclick = zoomPrevious;
  $('toggle-commands').onclick = () => togglePanel('commands');
  $('toggle-journal').onclick = () => togglePanel('journal');
  $('commands').addEventListener('click', (ev) => { if (ev.target.closest('button.cmd')) closeCommandsPanel(); });
}

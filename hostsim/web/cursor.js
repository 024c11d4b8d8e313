// The page's drawing aids at the cursor: the object snaps and ortho with their marker and
// tooltip, the crosshair while a point is asked, the pick box and the selection window while
// an entity is asked. They draw on layers of their own over the drawing (screen pixels for the
// cursor's marks, drawing units for the chosen entities), never in the drawing's own group.
// The geometry is snap.js; app.js calls the hooks below from its pointer handlers and requests.
'use strict';

const KorvaneCursor = (() => {
  const S = KorvaneSnap;
  const APERTURE = 10;     // pixels from the cursor within which a snap takes
  const PICK_BOX = 7;      // half the pick box's side, in pixels
  const DRAG = 4;          // pixels a press must move to draw a window
  const aids = {
    snaps: true,
    // Nearest is off at first, as CAD hosts ship it: on, every click near a line lands on it.
    kinds: new Set(['endpoint', 'midpoint', 'centre', 'intersection', 'perpendicular', 'insertion']),
    ortho: false,
  };
  const geometryOf = S.cache(
    { flatten: (e) => flattenInsert(e), traceCorners: (e) => traceCorners(e), polylineQuads: (e) => polylineQuads(e) },
    (e) => (e.type === 'insert' ? state.blocks[e.block] : undefined));

  let layer, chosenLayer, tip;
  let index = null;       // the entities' boxes, made again after the drawing changed
  let last = null;        // the last pointer position: {world, screen}
  let lastPoint = null;   // the last point this page answered, with the command it answered in
  let press = null;       // an entity request's press: {screen, world}
  let win = null;         // a selection window being drawn: {screen, world, click}
  let queue = null;       // entities of a window still to send: {key, ids}
  const chosen = new Set();
  let chosenKey = '';

  const el = (tag, attrs, parent) => {
    const e = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (parent) parent.appendChild(e);
    return e;
  };
  const toScreen = (p) => [state.view.tx + state.view.s * p[0], state.view.ty - state.view.s * p[1]];
  const requestKey = (r) => r.fn + '\n' + r.prompt;
  const commandKey = () => { const s = state.session || {}; return s.commands + '\n' + (s.running || ''); };
  const kindOf = () => (state.request ? mainKind(state.request) : '');

  // ------------------------------------------------------------ the point the cursor gives

  // The point a point request would take here: the snap, else the ortho point, else the
  // cursor rounded to a screen pixel.
  function pointAt(p) {
    const r = state.request;
    const base = r && r.base ? r.base : lastPoint && lastPoint.key === commandKey() ? lastPoint.p : null;
    if (aids.snaps && aids.kinds.size) {
      const aperture = APERTURE / state.view.s;
      if (!index) index = S.boxIndex(state.entities.values(), geometryOf);
      const snap = S.find(index.near(p, aperture), p, { kinds: aids.kinds, aperture, base, geometryOf });
      if (snap) return { point: snap.point, snap };
    }
    const q = rounded(p);
    if (aids.ortho && base) return { point: S.ortho(base, q), ortho: true };
    return { point: q };
  }

  // ------------------------------------------------------------ drawing the aids

  const markers = {
    endpoint: (x, y, s) => `M${x - s} ${y - s}H${x + s}V${y + s}H${x - s}Z`,
    midpoint: (x, y, s) => `M${x} ${y - s * 1.15}L${x + s * 1.15} ${y + s * 0.85}H${x - s * 1.15}Z`,
    centre: (x, y, s) => `M${x - s} ${y}A${s} ${s} 0 1 0 ${x + s} ${y}A${s} ${s} 0 1 0 ${x - s} ${y}Z`,
    nearest: (x, y, s) => `M${x - s} ${y - s}H${x + s}L${x - s} ${y + s}H${x + s}Z`,
    intersection: (x, y, s) => `M${x - s} ${y - s}L${x + s} ${y + s}M${x + s} ${y - s}L${x - s} ${y + s}`,
    perpendicular: (x, y, s) => `M${x - s} ${y - s}V${y + s}H${x + s}M${x - s} ${y}H${x}V${y + s}`,
    insertion: (x, y, s) => `M${x - s} ${y - s}H${x + s * 0.2}V${y - s * 0.2}H${x + s}V${y + s}H${x - s * 0.2}V${y + s * 0.2}H${x - s}Z`,
  };

  // The aids' elements are made once and kept: a move rewrites the attributes that changed and
  // puts in the layer only the elements it shows.
  const parts = {};
  function show(used, name, tag, attrs) {
    const e = parts[name] || (parts[name] = el(tag, {}));
    for (const [k, v] of Object.entries(attrs)) {
      const text = String(v);
      if (e.getAttribute(k) !== text) e.setAttribute(k, text);
    }
    if (e.parentNode !== layer) layer.appendChild(e);
    used.add(e);
  }

  function draw(at) {
    const used = new Set();
    let tipText = '';
    const kind = kindOf();
    const shown = !!last && state.controls && (kind === 'point' || kind === 'entity');
    $('overlay').classList.toggle('aiding', shown);
    if (shown && kind === 'point') {
      const [cx, cy] = last.screen, [w, h] = state.overlaySize;
      show(used, 'crosshair', 'path', { class: 'crosshair', d: `M0 ${cy}H${w}M${cx} 0V${h}` });
      if (at && at.snap) {
        const [x, y] = toScreen(at.point);
        show(used, 'marker', 'path', { class: 'snap-marker', 'data-kind': at.snap.kind, d: markers[at.snap.kind](x, y, 6) });
        tipText = at.snap.name;
        tip.style.transform = `translate(${x + 12}px, ${y + 10}px)`;
      }
    } else if (shown) {
      const [cx, cy] = last.screen;
      if (win) {
        const [x0, y0] = win.screen;
        show(used, 'window', 'rect', { class: cx < x0 ? 'select-window crossing' : 'select-window', x: Math.min(x0, cx),
          y: Math.min(y0, cy), width: Math.abs(cx - x0), height: Math.abs(cy - y0) });
      }
      show(used, 'pick', 'rect', { class: 'pick-box', x: cx - PICK_BOX, y: cy - PICK_BOX, width: 2 * PICK_BOX, height: 2 * PICK_BOX });
    }
    for (const e of [...layer.children]) if (!used.has(e)) e.remove();
    if (tip.textContent !== tipText) tip.textContent = tipText;
    tip.hidden = !tipText;
  }

  // The entities chosen so far in a request that takes a list, drawn dashed over the drawing.
  function drawChosen() {
    let d = '';
    for (const id of chosen) {
      const e = state.entities.get(id);
      if (!e) continue;
      const g = geometryOf(e);
      for (const [a, b] of g.segs) d += `M${a[0]} ${a[1]}L${b[0]} ${b[1]}`;
      for (const arc of g.arcs) {
        const n = Math.max(2, Math.ceil(arc.sweep / (Math.PI / 36)));
        for (let i = 0; i <= n; i++) {
          const t = arc.a0 + arc.sweep * i / n;
          d += (i ? 'L' : 'M') + (arc.c[0] + arc.r * Math.cos(t)) + ' ' + (arc.c[1] + arc.r * Math.sin(t));
        }
      }
      for (const area of g.areas) if (area.text) d += 'M' + area.poly.map((q) => q[0] + ' ' + q[1]).join('L') + 'Z';
    }
    chosenLayer.replaceChildren();
    if (d) el('path', { class: 'chosen', d }, chosenLayer);
  }

  function clearChosen() {
    chosen.clear();
    chosenKey = '';
    if (chosenLayer) chosenLayer.replaceChildren();
  }

  // ------------------------------------------------------------ entities by pick and window

  function sendEntity(id) {
    chosen.add(id);
    drawChosen();
    answer('entity ' + id);
  }

  // The entities a window chose: left to right those wholly inside, right to left those it
  // crosses too.
  function windowChoice(a, b, crossing) {
    const box = S.rect(a, b), ids = [];
    for (const e of state.entities.values()) {
      const g = geometryOf(e);
      if (crossing ? S.crosses(g, box) : S.inside(g, box)) ids.push(e.id);
    }
    return ids;
  }

  function finishWindow(world, screen) {
    const crossing = screen[0] < win.screen[0];
    const ids = windowChoice(win.world, world, crossing);
    win = null;
    draw(null);
    const r = state.request;
    if (!ids.length) { notice('No entity ' + (crossing ? 'in or across' : 'inside') + ' the window.', 'error'); return; }
    // A request that takes a list (Enter ends it) takes them one after another; one that
    // takes a single entity only a window of one.
    if (!r.takes.includes('default')) {
      if (ids.length === 1) sendEntity(ids[0]);
      else notice('The window holds ' + ids.length + ' entities; this request takes one: click the one you mean.', 'error');
      return;
    }
    const fresh = ids.filter((id) => !chosen.has(id));
    if (!fresh.length) { notice('Every entity in the window is chosen already.', 'info'); return; }
    queue = { key: requestKey(r), ids: fresh.slice(1) };
    sendEntity(fresh[0]);
  }

  // ------------------------------------------------------------ the hooks

  return {
    setup() {
      layer = el('g', { id: 'cursor-aids' }, $('overlay'));
      chosenLayer = el('g', { id: 'chosen' }, $('overlay-view'));
      tip = document.createElement('div');
      tip.id = 'snap-tip';
      tip.hidden = true;
      $('drawing-box').appendChild(tip);
      const bar = document.createElement('span');
      bar.id = 'aids';
      const toggle = (id, label, title, on, flip) => {
        const b = document.createElement('button');
        b.id = id;
        b.title = title;
        b.innerHTML = label;
        const show = () => { b.classList.toggle('on', on()); b.setAttribute('aria-pressed', String(on())); };
        // The button lets the focus go, so that Enter and Space still answer the request.
        b.onclick = () => { flip(); show(); b.blur(); draw(last && pointAt(last.world)); };
        show();
        bar.appendChild(b);
        return show;
      };
      const shows = [];
      shows.push(toggle('snaps-toggle', 'Snap', 'object snaps on or off (F3)', () => aids.snaps, () => { aids.snaps = !aids.snaps; }));
      for (const kind of ['endpoint', 'midpoint', 'centre', 'nearest', 'intersection', 'perpendicular', 'insertion']) {
        const icon = `<svg viewBox="0 0 16 16" width="16" height="16"><path d="${markers[kind](8, 8, 5)}"/></svg>`;
        shows.push(toggle('snap-' + kind, icon, S.NAMES[kind] + ' snap', () => aids.kinds.has(kind),
          () => { if (aids.kinds.has(kind)) aids.kinds.delete(kind); else aids.kinds.add(kind); }));
        bar.lastChild.dataset.kind = kind;
        bar.lastChild.classList.add('snap-kind');
      }
      shows.push(toggle('ortho-toggle', 'Ortho', 'ortho on or off: points held horizontal or vertical from the last point (F8)',
        () => aids.ortho, () => { aids.ortho = !aids.ortho; }));
      $('command-line').appendChild(bar);
      document.addEventListener('keydown', (ev) => {
        if (ev.key !== 'F3' && ev.key !== 'F8') return;
        ev.preventDefault();
        if (ev.key === 'F3') aids.snaps = !aids.snaps; else aids.ortho = !aids.ortho;
        for (const show of shows) show();
        notice(ev.key === 'F3' ? 'Object snaps ' + (aids.snaps ? 'on' : 'off') : 'Ortho ' + (aids.ortho ? 'on' : 'off'), 'info');
        draw(last && pointAt(last.world));
      });
      $('overlay').addEventListener('pointerleave', () => { last = null; draw(null); });
      // A zoom moves the drawing under a cursor that stays: the aids follow once it is applied.
      $('overlay').addEventListener('wheel', (ev) => requestAnimationFrame(() => {
        if (!last) return;
        last.world = toWorld(ev);
        draw(kindOf() === 'point' ? pointAt(last.world) : null);
      }), { passive: true });
    },

    // A pointer move over the drawing at world point p: redraws the aids and gives the point
    // that a point request would take here (what the rubber band is sent).
    moved(ev, p) {
      last = { world: p, screen: boxPosition(ev) };
      if (press && !win && Math.hypot(last.screen[0] - press.screen[0], last.screen[1] - press.screen[1]) > DRAG) win = press;
      const at = kindOf() === 'point' ? pointAt(p) : { point: rounded(p) };
      // Drawn once the caller has sent the point on its way to the rubber band.
      queueMicrotask(() => draw(at));
      return at.point;
    },

    // The point a click at p answers.
    clicked(ev, p) {
      last = { world: p, screen: boxPosition(ev) };
      const at = pointAt(p);
      lastPoint = { p: at.point, key: commandKey() };
      return at.point;
    },

    // A press while an entity is asked: it ends a window opened by a click, or starts a pick
    // or a window.
    entityDown(ev, p) {
      const screen = boxPosition(ev);
      if (win && win.click) { finishWindow(p, screen); return; }
      press = { screen, world: p };
      $('overlay').setPointerCapture(ev.pointerId);
    },

    up(ev, p) {
      if (!press) return;
      const screen = boxPosition(ev);
      if (win && !win.click) { press = null; finishWindow(p, screen); return; }
      const start = press;
      press = null;
      if (kindOf() !== 'entity') return;
      const e = nearestEntity(start.world);
      if (e) { sendEntity(e.id); return; }
      // A click on nothing opens a window whose other corner is the next click.
      win = { ...start, click: true };
      draw(null);
    },

    // A new request, or none: the aids follow what it asks, and the rest of a window's
    // entities go to a request that asks for the next one.
    request(r) {
      press = null;
      if (!r || mainKind(r) !== 'entity') win = null;
      if (r && mainKind(r) === 'entity' && r.takes.includes('default')) {
        if (chosenKey !== requestKey(r)) { clearChosen(); chosenKey = requestKey(r); }
      } else if (r || !(state.session && state.session.running)) {
        clearChosen();
      }
      if (r && queue && queue.key === requestKey(r) && queue.ids.length) {
        const id = queue.ids.shift();
        setTimeout(() => sendEntity(id), 0);
      } else if (r) {
        // The command asked something else next (OFFSET's through point): the rest are left.
        if (queue && queue.ids.length)
          notice(queue.ids.length + (queue.ids.length === 1 ? ' more entity of the window was' : ' more entities of the window were') +
            ' not taken: this request takes one at a time.', 'warning');
        queue = null;
      }
      draw(last && kindOf() === 'point' ? pointAt(last.world) : null);
    },

    // The drawing changed (an entity put, replaced or removed).
    changed() { index = null; },

    // Whether a click at p lies inside one of the entity's filled shapes.
    insideFill(e, p) { return S.insideFill(geometryOf(e), p); },
  };
})();

// The page of hostsim serve: the host's face. It draws the session's drawing and previews,
// shows each request of a plug-in and sends the user's answer in the answers file's words,
// and runs commands from buttons, the command line and the plug-ins' tool menus.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
// A page keeps its id across reloads of the same tab, so that it keeps control of the session.
const client = sessionStorage.getItem('korvane-client') ||
  (() => { const id = crypto.randomUUID(); sessionStorage.setItem('korvane-client', id); return id; })();
const SVG = 'http://www.w3.org/2000/svg';
const $ = (id) => document.getElementById(id);

const state = {
  colors: [],
  entities: new Map(),      // id -> entity as the host describes it
  blocks: {},               // name -> {base, entities}: what the drawing's inserts draw
  elements: new Map(),      // id -> its SVG element
  journal: [],
  menus: [],
  request: null,
  session: null,
  controls: false,
  view: { s: 4, tx: 80, ty: 0 },
  overlaySize: [0, 0],   // the drawing's box in pixels, as last laid out
};
// For the tests and the benchmarks: what the page holds, and the time each preview took.
window.korvane = { state, previewTimes: [] };

// ---------------------------------------------------------------- talking to the server

async function post(path, body) {
  const res = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Korvane-Token': token, 'X-Korvane-Client': client },
    body: JSON.stringify(body || {}),
  });
  let reply = {};
  try { reply = await res.json(); } catch (e) { reply = { ok: false, error: res.statusText }; }
  reply.status = res.status;
  if (!res.ok && reply.error && !reply.existing) notice(reply.error, 'error');
  return reply;
}

function connect() {
  const events = new EventSource('events?token=' + encodeURIComponent(token) + '&client=' + encodeURIComponent(client));
  events.onmessage = (m) => handle(JSON.parse(m.data));
  events.onerror = () => { $('status').textContent = 'connection lost; retrying…'; };
}

// The server's events: hostsim/serve/protocol.h names each kind (protocol::to_page) and its
// fields.
function handle(e) {
  switch (e.t) {
    case 'snapshot': {
      const began = performance.now();
      state.colors = e.colors;
      setSession(e.state);
      clearDrawing();
      state.blocks = e.blocks || {};
      putEntities(e.entities);
      journalReset(e.journal, e.journal_first || 0);
      state.menus = [];
      renderMenus();
      for (const m of e.menus) addMenu(m);
      // Control first: the request's input is offered only to the page in control.
      setController(e.state.controller);
      setRequest(e.request);
      clearScreenDrawing();
      if (state.entities.size) fit();
      markOpened(began);
      break;
    }
    case 'state':
      setSession(e.state);
      if (!e.state.running) setRequest(null);
      break;
    case 'reset':
      clearScreenDrawing();
      clearDrawing();
      state.blocks = {};
      clearPreview();
      state.menus = [];
      renderMenus();
      if (!e.restore) journalReset([], 0);
      setRequest(null);
      break;
    case 'drawing':
      if (e.blocks) {
        Object.assign(state.blocks, e.blocks);
        // An insert of a block defined again draws the new definition.
        for (const ent of state.entities.values()) if (ent.type === 'insert' && ent.block in e.blocks) putEntity(ent);
      }
      for (const ent of e.changed) putEntity(ent);
      for (const id of e.erased) removeEntity(id);
      break;
    case 'journal': addJournal(e.line); break;
    case 'menu': addMenu(e.menu); break;
    case 'request': setRequest(e.request); break;
    case 'answered': setRequest(null); break;
    case 'preview': drawPreview(e.shapes, e.move); break;
    case 'reject': showRefusal(e.shown || e.problem); break;
    case 'settings': showSettings(e); break;
    case 'screen': drawScreenItem(e.item); break;
    case 'zoom': zoomScale(e.factor); break;
    case 'notice': notice(e.text, e.level); break;
    case 'ended': ended(e.ended); break;
    case 'control': setController(e.controller); break;
  }
}

// ---------------------------------------------------------------- the session

function setSession(s) {
  state.session = s;
  if (s.plugins) renderCommands(s.plugins, s.host_commands || []);
  const status = !s.alive ? 'ended' : !s.ready ? 'starting…' : s.running ? 'running ' + s.running : 'ready';
  $('status').textContent = status + ' · ' + s.commands + ' command' + (s.commands === 1 ? '' : 's') + ' done';
  if (s.alive) { if ($('banner').dataset.kind === 'ended') hideBanner(); }
  else if (s.ended) ended(s.ended);
  updateButtons();
  sessionShown(s);
}

function ended(how) {
  if (how.asked) return;
  showBanner('ended', how.text + (how.ready ? '.' : ' before the plug-ins were ready.') +
    ' The drawing is kept by the restart, which replays the commands that completed.', true);
  $('restart').hidden = false;
  $('restart-empty').hidden = false;
  updateButtons();
}

function setController(id) {
  state.controls = id === client;
  if (!state.controls) {
    showBanner('watch', id ? 'This session is in use in another page: this one watches.'
      : 'Nobody controls this session now.', false);
    $('take-control').hidden = false;
    $('take-control').disabled = !!id;
  } else if ($('banner').dataset.kind === 'watch') {
    hideBanner();
  }
  updateButtons();
}

function showBanner(kind, text, error) {
  const b = $('banner');
  b.hidden = false;
  b.dataset.kind = kind;
  b.className = error ? 'error' : '';
  $('banner-text').textContent = text;
  for (const id of ['restart', 'restart-empty', 'take-control']) $(id).hidden = true;
}

function hideBanner() { $('banner').hidden = true; $('banner').dataset.kind = ''; }

function updateButtons() {
  const s = state.session || {};
  const idle = s.alive && s.ready && !s.running && state.controls;
  for (const b of document.querySelectorAll('button.cmd, .menu .item')) b.disabled = !idle;
  $('command-input').disabled = !idle;
  $('save').disabled = !idle;
  $('export').disabled = !(s.alive && s.ready && state.controls);
  $('open').disabled = !state.controls;
}

function notice(text, level) {
  const n = document.createElement('div');
  n.className = 'notice ' + (level || '');
  n.textContent = text;
  $('notices').appendChild(n);
  setTimeout(() => n.remove(), level === 'error' ? 8000 : 5000);
}

// ---------------------------------------------------------------- commands and menus

function renderCommands(plugins, hostCommands) {
  const box = $('command-groups');
  const key = JSON.stringify([plugins, hostCommands]);
  if (box.dataset.key === key) return;
  box.dataset.key = key;
  box.textContent = '';
  const names = $('command-names');
  names.textContent = '';
  const group = (title, tip) => {
    const g = document.createElement('div');
    g.className = 'group';
    const h = document.createElement('h3');
    h.textContent = title;
    h.title = tip;
    g.appendChild(h);
    return g;
  };
  const add = (parent, name) => {
    const b = document.createElement('button');
    b.className = 'cmd';
    b.textContent = name;
    b.dataset.command = name;
    b.onclick = () => { remember(name); run(name); };
    parent.appendChild(b);
    const o = document.createElement('option');
    o.value = name;
    names.appendChild(o);
  };
  for (const p of plugins) {
    const g = group(p.path.split('/').pop(), p.path);
    for (const c of p.registered) add(g, c);
    const others = p.exported;
    if (others.length) {
      const d = document.createElement('details');
      if (!p.registered.length) d.open = true;
      const s = document.createElement('summary');
      s.textContent = 'exported functions (' + others.length + ')';
      d.appendChild(s);
      const note = document.createElement('p');
      note.textContent = 'Run by name; only those that take no arguments are commands.';
      d.appendChild(note);
      for (const f of others) add(d, f);
      g.appendChild(d);
    }
    box.appendChild(g);
  }
  if (hostCommands.length) {
    // The host's own commands; a plug-in's command of the same name runs in their place.
    const g = group('host commands', 'the commands of the host itself');
    g.classList.add('host');
    for (const c of hostCommands) add(g, c);
    box.appendChild(g);
  }
  updateButtons();
  describeCommands();
}

function run(name) {
  if (!name) return;
  post('api/run', { command: name });
}

function addMenu(menu) {
  state.menus = state.menus.filter((m) => m.path !== menu.path);
  state.menus.push(menu);
  renderMenus();
}

function renderMenus() {
  const box = $('menus');
  box.textContent = '';
  for (const m of state.menus) {
    const div = document.createElement('div');
    div.className = 'menu';
    div.dataset.title = m.title;
    const title = document.createElement('span');
    title.className = 'title';
    title.textContent = m.title;
    title.title = m.path;
    const close = document.createElement('button');
    close.className = 'close';
    close.textContent = '×';
    close.title = 'close this menu';
    close.onclick = () => { state.menus = state.menus.filter((x) => x !== m); renderMenus(); };
    div.append(title, close);
    const items = document.createElement('div');
    items.className = 'items';
    m.items.forEach((item, index) => {
      const b = document.createElement('button');
      b.className = 'item';
      b.textContent = item.label;
      b.dataset.label = item.label;
      b.title = [item.command, ...item.input].join(' ⏎ ');
      b.onclick = () => { rememberMenuItem(m.path, index, item.label); post('api/menu', { path: m.path, index }); };
      items.appendChild(b);
    });
    div.appendChild(items);
    box.appendChild(div);
  }
  updateButtons();
  describeCommands();
}

// ---------------------------------------------------------------- requests

// The main kind of answer a request takes ("point" for a rubber band, which also takes drags).
function mainKind(r) { return r.takes.find((k) => k !== 'drag' && k !== 'default' && k !== 'cancel') || 'cancel'; }

function setRequest(r) {
  state.request = r;
  KorvaneCursor.request(r);
  const bar = $('prompt-bar');
  const input = $('input');
  const choices = $('choices');
  choices.textContent = '';
  $('marks').textContent = '';
  if (!r) {
    bar.classList.remove('waiting');
    $('prompt').textContent = idlePromptText();
    $('prompt').className = 'idle';
    input.disabled = true;
    input.value = '';
    input.placeholder = '';
    $('default-btn').hidden = true;
    $('cancel-btn').disabled = true;
    clearPreview();
    $('overlay').classList.remove('picking');
    if ($('icon-menu').open) $('icon-menu').close();
    return;
  }
  const kind = mainKind(r);
  bar.classList.add('waiting');
  $('prompt').className = '';
  $('prompt').textContent = r.prompt || r.fn;
  input.disabled = !state.controls;
  input.value = '';
  input.placeholder = { point: 'x,y @dx,dy @d<a', int: 'whole number', double: 'number', string: 'text',
    kword: 'keyword', entity: 'entity number or click',
    pick: r.fn === 'ads_displ_mod_slb_icon_menu' ? 'slide name' : 'block name' }[kind] || '';
  $('default-btn').hidden = r.default === null;
  $('default-btn').textContent = r.default === null ? 'Default' : 'Default: ' + r.default;
  $('cancel-btn').disabled = !state.controls;
  if (kind === 'kword') {
    for (const k of r.choices) {
      const b = document.createElement('button');
      b.textContent = k;
      b.dataset.keyword = k;
      b.disabled = !state.controls;
      b.onclick = () => answer('kword ' + k);
      choices.appendChild(b);
    }
  }
  $('overlay').classList.toggle('picking', kind === 'entity');
  if (r.base) mark(r.base);
  if (kind === 'pick') showIconMenu(r);
  if (state.controls) setTimeout(() => input.focus(), 0);
  requestShown(r);
}

// Once answered, a request takes no second answer: what is typed before the next request comes
// waits for that one (queueAnswer).
function answer(line) {
  const r = state.request;
  if (!r || r.answered || !state.controls) return;
  if (line.startsWith('point ') || line === 'cancel') clearPreview();
  clearRefusal();
  r.answered = true;
  post('api/answer', { line }).then((reply) => { if (reply.status !== 200 && state.request === r) r.answered = false; });
}

function typedAnswer(text) {
  const r = state.request;
  if (!r) return null;
  const t = text.trim();
  const kind = mainKind(r);
  if (t === '' && r.default !== null) return 'default';
  switch (kind) {
    case 'point': {
      // A relative (@dx,dy) or polar (@d<angle) point goes as typed: the host resolves it.
      if (t.startsWith('@')) return 'point ' + t;
      const m = t.match(/^(-?[\d.eE+-]+)\s*[, ]\s*(-?[\d.eE+-]+)$/);
      return m && isFinite(m[1]) && isFinite(m[2]) ? 'point ' + Number(m[1]) + ',' + Number(m[2]) : null;
    }
    case 'int': return /^[+-]?\d+$/.test(t) ? 'int ' + Number(t) : null;
    case 'double': return t !== '' && isFinite(t) ? 'double ' + Number(t) : null;
    case 'string': return 'string ' + text;
    case 'kword': return t ? 'kword ' + t : null;
    case 'entity': return t === 'last' || /^\d+$/.test(t) ? 'entity ' + t : null;
    case 'pick': return t ? 'pick ' + t : null;
  }
  return null;
}

function showIconMenu(r) {
  const dlg = $('icon-menu');
  $('icon-title').textContent = r.prompt || 'Icon menu';
  const grid = $('icon-grid');
  grid.textContent = '';
  const columns = parseInt((r.layout || '').split('x')[0], 10) || 3;
  grid.style.gridTemplateColumns = 'repeat(' + Math.min(columns, 6) + ', auto)';
  const pictures = new Map((r.slides || []).map((s) => [s.name, s.svg]));
  for (const name of r.choices) {
    const b = document.createElement('button');
    b.className = 'icon';
    b.dataset.name = name;
    b.title = name;
    const svg = pictures.get(name);
    if (svg) {
      const img = document.createElement('img');
      img.alt = name;
      img.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
      b.appendChild(img);
    }
    const label = document.createElement('span');
    label.textContent = name + (svg ? '' : ' (no picture)');
    b.appendChild(label);
    b.onclick = () => { dlg.close(); answer('pick ' + name); };
    b.disabled = !state.controls;
    grid.appendChild(b);
  }
  if (!dlg.open) dlg.showModal();
}

// ---------------------------------------------------------------- the drawing

function color(c) { return state.colors[c] || '#606060'; }

function traceCorners(e) {
  const [s, t] = e.points;
  const dx = t[0] - s[0], dy = t[1] - s[1], len = Math.hypot(dx, dy);
  const ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
  const nx = -uy * e.width / 2, ny = ux * e.width / 2;
  return [[s[0] + nx, s[1] + ny], [t[0] + nx, t[1] + ny], [t[0] - nx, t[1] - ny], [s[0] - nx, s[1] - ny]];
}

// Where an insert draws its block's entities: each moved from the block's base to the
// insertion point, scaled and turned (a negative scale is half a turn more), inserts in it in
// turn, 16 deep at most.
function flattenInsert(ins, depth = 0, out = []) {
  const b = state.blocks[ins.block];
  if (!b || depth >= 16 || out.length >= 100000) return out;
  const f = Math.abs(ins.scale), a = (ins.angle || 0) + (ins.scale < 0 ? Math.PI : 0);
  const c = Math.cos(a), s = Math.sin(a), [ox, oy] = ins.points[0];
  const at = (p) => {
    const x = (p[0] - b.base[0]) * f, y = (p[1] - b.base[1]) * f;
    return [ox + x * c - y * s, oy + x * s + y * c, p[2] || 0];
  };
  for (const m of b.entities) {
    const e = { ...m, points: m.points.map(at) };
    for (const k of ['height', 'width', 'end_width', 'radius']) if (k in m) e[k] = m[k] * f;
    if (m.type === 'text' || m.type === 'insert') e.angle = (m.angle || 0) + a;
    if (m.type === 'insert') e.scale = m.scale * f;
    if (m.type === 'pie' || m.type === 'arc') { e.start = m.start + a; e.end = m.end + a; }
    if (m.type === 'insert') flattenInsert(e, depth + 1, out); else out.push(e);
  }
  return out;
}

// A wide polyline's outline: one quadrilateral a segment, the width tapering along its length.
function polylineQuads(e) {
  const v = e.points, n = v.length, segs = e.closed && n > 2 ? n : n - 1;
  if ((!e.width && !e.end_width) || n < 2) return [];
  let total = 0;
  for (let i = 0; i < segs; i++) total += Math.hypot(v[(i + 1) % n][0] - v[i][0], v[(i + 1) % n][1] - v[i][1]);
  const w = (l) => total > 0 ? e.width + (e.end_width - e.width) * l / total : e.width;
  const quads = [];
  let along = 0;
  for (let i = 0; i < segs; i++) {
    const a = v[i], b = v[(i + 1) % n], dx = b[0] - a[0], dy = b[1] - a[1], len = Math.hypot(dx, dy);
    const w0 = w(along) / 2, w1 = w(along + len) / 2;
    along += len;
    if (!len) continue;
    const ux = -dy / len, uy = dx / len;
    quads.push([[a[0] + ux * w0, a[1] + uy * w0], [b[0] + ux * w1, b[1] + uy * w1], [b[0] - ux * w1, b[1] - uy * w1],
      [a[0] - ux * w0, a[1] - uy * w0]]);
  }
  return quads;
}

// The points of an arc (counter-clockwise from start to end) or a whole circle, at most ten
// degrees apart.
function arcPoints(e) {
  let sweep = 2 * Math.PI, start = 0;
  if (e.type !== 'circle') {
    start = e.start;
    sweep = (e.end - e.start) % (2 * Math.PI);
    if (!(sweep > 1e-12)) sweep += 2 * Math.PI;
  }
  const steps = Math.max(1, Math.ceil(sweep / (Math.PI / 18) - 1e-9)), [cx, cy] = e.points[0], pts = [];
  for (let i = 0; i <= steps; i++) {
    const t = start + sweep * i / steps;
    pts.push([cx + e.radius * Math.cos(t), cy + e.radius * Math.sin(t)]);
  }
  return pts;
}

// What an entity is drawn as: the SVG element's tag, its attributes and its text (an insert:
// a group of what its block draws).
function shapeForm(e) {
  const c = color(e.color);
  const p = e.points;
  switch (e.type) {
    case 'line':
      return { tag: 'line', attrs: { x1: p[0][0], y1: p[0][1], x2: p[1][0], y2: p[1][1], stroke: c } };
    case 'trace':
    case 'solid': {
      const pts = e.type === 'trace' ? traceCorners(e) : p;
      return { tag: 'polygon', attrs: { points: pts.map((q) => q[0] + ',' + q[1]).join(' '), fill: c, stroke: c } };
    }
    case 'pie': {
      const [cx, cy] = p[0], r = e.radius, sweep = e.end - e.start;
      let d;
      if (Math.abs(sweep) >= 2 * Math.PI) {
        d = `M ${cx - r} ${cy} a ${r} ${r} 0 1 0 ${2 * r} 0 a ${r} ${r} 0 1 0 ${-2 * r} 0 Z`;
      } else {
        const x1 = cx + r * Math.cos(e.start), y1 = cy + r * Math.sin(e.start);
        const x2 = cx + r * Math.cos(e.end), y2 = cy + r * Math.sin(e.end);
        d = `M ${cx} ${cy} L ${x1} ${y1} A ${r} ${r} 0 ${Math.abs(sweep) > Math.PI ? 1 : 0} ${sweep >= 0 ? 1 : 0} ${x2} ${y2} Z`;
      }
      return { tag: 'path', attrs: { d, fill: c, stroke: '#000' } };
    }
    case 'text': {
      const deg = (e.angle || 0) * 180 / Math.PI;
      const attrs = { transform: `translate(${p[0][0]},${p[0][1]}) scale(1,-1) rotate(${-deg})`,
        'font-family': 'monospace', 'font-size': e.height * 1.2, fill: c };
      if (e.centred) { attrs['text-anchor'] = 'middle'; attrs['dominant-baseline'] = 'central'; }
      return { tag: 'text', attrs, text: e.text };
    }
    case 'circle':
      return { tag: 'circle', attrs: { cx: p[0][0], cy: p[0][1], r: e.radius, fill: 'none', stroke: c } };
    case 'arc': {
      const pts = arcPoints(e);
      return { tag: 'polyline', attrs: { points: pts.map((q) => q[0] + ',' + q[1]).join(' '), fill: 'none', stroke: c } };
    }
    case 'polyline': {
      const quads = polylineQuads(e);
      if (!quads.length)
        return { tag: e.closed ? 'polygon' : 'polyline', attrs: { points: p.map((q) => q[0] + ',' + q[1]).join(' '), fill: 'none', stroke: c } };
      let d = quads.map((q) => 'M ' + q.map((x) => x[0] + ' ' + x[1]).join(' L ') + ' Z').join(' ');
      // Round joins, so that a corner has no notch.
      const joins = e.closed ? quads.length : quads.length - 1;
      for (let k = 0; k < joins; k++) {
        const q = quads[k], x = (q[1][0] + q[2][0]) / 2, y = (q[1][1] + q[2][1]) / 2;
        const r = Math.hypot(q[1][0] - q[2][0], q[1][1] - q[2][1]) / 2;
        if (r > 0) d += ` M ${x + r} ${y} A ${r} ${r} 0 1 0 ${x - r} ${y} A ${r} ${r} 0 1 0 ${x + r} ${y} Z`;
      }
      return { tag: 'path', attrs: { d, fill: c, stroke: c } };
    }
    case 'insert':
      return { tag: 'g', attrs: { 'data-block': e.block }, children: flattenInsert(e).map(shapeForm) };
    default:
      return { tag: 'g', attrs: {} };
  }
}

function shape(e) { return makeShape(shapeForm(e)); }

function makeShape(form) {
  const el = document.createElementNS(SVG, form.tag);
  for (const [k, v] of Object.entries(form.attrs)) el.setAttribute(k, v);
  if (form.text !== undefined) el.textContent = form.text;
  if (form.children) for (const f of form.children) el.appendChild(makeShape(f));
  return el;
}

// Makes an element of the same tag match the form, touching only what differs.
function patchShape(el, form) {
  for (const [k, v] of Object.entries(form.attrs)) {
    const text = String(v);
    if (el.getAttribute(k) !== text) el.setAttribute(k, text);
  }
  for (const a of [...el.attributes]) if (!(a.name in form.attrs)) el.removeAttribute(a.name);
  if (form.children) {
    el.replaceChildren(...form.children.map(makeShape));
    return;
  }
  const text = form.text === undefined ? '' : form.text;
  if (el.textContent !== text) el.textContent = text;
}

// Many entities at once (a snapshot): the new ones are added to the document in one piece.
function putEntities(list) {
  const fragment = document.createDocumentFragment();
  for (const e of list) putEntity(e, fragment);
  $('entities').appendChild(fragment);
}

// Draws an entity in place of its old shape, or adds it (to `into`, or else the drawing).
function putEntity(e, into) {
  const el = shape(e);
  el.dataset.id = e.id;
  el.dataset.type = e.type;
  const old = state.elements.get(e.id);
  if (old) old.replaceWith(el); else (into || $('entities')).appendChild(el);
  state.entities.set(e.id, e);
  state.elements.set(e.id, el);
  KorvaneCursor.changed();
}

function removeEntity(id) {
  const el = state.elements.get(id);
  if (el) el.remove();
  state.elements.delete(id);
  state.entities.delete(id);
  KorvaneCursor.changed();
}

function clearDrawing() {
  $('entities').textContent = '';
  state.entities.clear();
  state.elements.clear();
  KorvaneCursor.changed();
}

function clearPreview() { $('preview').textContent = ''; }

// The preview's layer keeps bounds of the visible area, whatever the preview covers inside it:
// the browser then only repaints that layer, instead of re-sorting every layer of the page
// (the drawing's thousands of shapes among them) each time the preview moves.
let extentKey = '';
function updatePreviewExtent() {
  const v = state.view, [w, h] = state.overlaySize;
  const key = v.s + ' ' + v.tx + ' ' + v.ty + ' ' + w + ' ' + h;
  if (key === extentKey || !w || !h) return;
  extentKey = key;
  const r = $('preview-extent');
  r.setAttribute('x', -v.tx / v.s);
  r.setAttribute('y', (v.ty - h) / v.s);
  r.setAttribute('width', w / v.s);
  r.setAttribute('height', h / v.s);
}

// A preview usually shows the same shapes as the one before, moved: their elements are kept
// and only the attributes that changed are written.
function drawPreview(shapes, move) {
  const g = $('preview');
  updatePreviewExtent();
  let el = g.firstElementChild;
  for (const s of shapes) {
    const form = shapeForm(s);
    if (el && el.localName === form.tag) {
      patchShape(el, form);
      el = el.nextElementSibling;
    } else {
      g.insertBefore(makeShape(form), el);
    }
  }
  while (el) { const next = el.nextElementSibling; el.remove(); el = next; }
  if (move && sentMoves.has(move)) {
    window.korvane.previewTimes.push(performance.now() - sentMoves.get(move));
    sentMoves.delete(move);
  }
}

function mark(p) {
  const m = document.createElementNS(SVG, 'circle');
  m.setAttribute('cx', p[0]);
  m.setAttribute('cy', p[1]);
  m.setAttribute('r', 4 / state.view.s);
  $('marks').replaceChildren(m);
}

function applyView() {
  const v = state.view;
  const m = `matrix(${v.s} 0 0 ${-v.s} ${v.tx} ${v.ty})`;
  $('view').setAttribute('transform', m);
  $('overlay-view').setAttribute('transform', m);
  const mark = $('marks').firstChild;
  if (mark) mark.setAttribute('r', 4 / v.s);
  viewApplied();
}

// The pointer's position in the drawing's box. The overlay on top takes the pointer events, so
// an event's offset is already that position and nothing is measured while the pointer moves.
function boxPosition(ev) {
  if (ev.target === $('overlay')) return [ev.offsetX, ev.offsetY];
  const r = $('overlay').getBoundingClientRect();
  return [ev.clientX - r.left, ev.clientY - r.top];
}

function toWorld(ev) {
  const [x, y] = boxPosition(ev);
  const v = state.view;
  return [(x - v.tx) / v.s, (v.ty - y) / v.s];
}

// A clicked point, rounded to the size of a screen pixel (a power of ten), so that answers read well.
function rounded(p) {
  const step = Math.pow(10, Math.floor(Math.log10(1 / state.view.s)));
  const decimals = Math.max(0, -Math.round(Math.log10(step)));
  return p.map((x) => Number((Math.round(x / step) * step).toFixed(decimals)));
}

function extents() {
  let b = null;
  const add = (x, y) => {
    if (!isFinite(x) || !isFinite(y)) return;
    if (!b) b = [x, y, x, y];
    b[0] = Math.min(b[0], x); b[1] = Math.min(b[1], y); b[2] = Math.max(b[2], x); b[3] = Math.max(b[3], y);
  };
  const take = (e) => {
    if (e.type === 'pie' || e.type === 'circle') { add(e.points[0][0] - e.radius, e.points[0][1] - e.radius); add(e.points[0][0] + e.radius, e.points[0][1] + e.radius); }
    else if (e.type === 'arc') for (const p of arcPoints(e)) add(p[0], p[1]);
    else if (e.type === 'text') { add(e.points[0][0], e.points[0][1]); add(e.points[0][0] + 0.6 * e.height * e.text.length, e.points[0][1] + e.height); }
    else if (e.type === 'insert') { const parts = flattenInsert(e); if (parts.length) parts.forEach(take); else add(e.points[0][0], e.points[0][1]); }
    else for (const p of e.points) add(p[0], p[1]);
  };
  for (const e of state.entities.values()) take(e);
  return b;
}

function fit() {
  const r = $('drawing').getBoundingClientRect();
  const b = extents();
  if (!b || r.width === 0) return;
  const w = Math.max(b[2] - b[0], 1e-6), h = Math.max(b[3] - b[1], 1e-6);
  const s = Math.min(r.width / w, r.height / h) * 0.85;
  state.view = { s, tx: r.width / 2 - s * (b[0] + b[2]) / 2, ty: r.height / 2 + s * (b[1] + b[3]) / 2 };
  applyView();
}

// Distance in screen pixels from a point to an entity, for picking one by a click.
function distance(e, p) {
  const seg = (a, b) => {
    const dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    const t = l2 ? Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2)) : 0;
    return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
  };
  if (KorvaneCursor.insideFill(e, p)) return 0;
  let d = Infinity;
  const ring = (pts) => { for (let i = 0; i < pts.length; i++) d = Math.min(d, seg(pts[i], pts[(i + 1) % pts.length])); };
  const path = (pts) => { for (let i = 1; i < pts.length; i++) d = Math.min(d, seg(pts[i - 1], pts[i])); };
  if (e.type === 'line') d = seg(e.points[0], e.points[1]);
  else if (e.type === 'trace') ring(traceCorners(e));
  else if (e.type === 'solid') ring(e.points);
  else if (e.type === 'pie') d = Math.max(0, Math.hypot(p[0] - e.points[0][0], p[1] - e.points[0][1]) - e.radius);
  else if (e.type === 'circle' || e.type === 'arc') path(arcPoints(e));
  else if (e.type === 'polyline') { if (e.closed && e.points.length > 2) ring(e.points); else if (e.points.length > 1) path(e.points); else d = seg(e.points[0], e.points[0]); }
  // An insert is picked as one entity, by the nearest of what it draws.
  else if (e.type === 'insert') { for (const part of flattenInsert(e)) d = Math.min(d, distance(part, p) / state.view.s); if (!isFinite(d)) d = seg(e.points[0], e.points[0]); }
  else d = Math.hypot(p[0] - e.points[0][0], p[1] - e.points[0][1]);
  return d * state.view.s;
}

function nearestEntity(p) {
  let best = null, bestD = 8;
  for (const e of state.entities.values()) {
    const d = distance(e, p);
    if (d <= bestD) { best = e; bestD = d; }
  }
  return best;
}

// ---------------------------------------------------------------- the pointer

let moveNo = 0;
let moveInFlight = false;
let pendingMove = null;
const sentMoves = new Map();   // move number -> when its pointer event came (performance.now)

function sendMove(p, at) {
  const n = ++moveNo;
  sentMoves.set(n, at);
  if (sentMoves.size > 1000) sentMoves.delete(sentMoves.keys().next().value);
  moveInFlight = true;
  post('api/move', { x: p[0], y: p[1], move: n }).finally(() => {
    moveInFlight = false;
    if (pendingMove) { const m = pendingMove; pendingMove = null; sendMove(m.p, m.at); }
  });
}

function setupPointer() {
  // The overlay is the pointer's target: the browser then never searches the drawing's shapes
  // for the one under the pointer (the page picks entities itself, nearestEntity).
  const svg = $('overlay');
  new ResizeObserver((entries) => {
    const r = entries[entries.length - 1].contentRect;
    state.overlaySize = [r.width, r.height];
  }).observe(svg);
  let pan = null;
  let hovered = null;
  svg.addEventListener('pointerdown', (ev) => {
    if (ev.button === 1 || ev.button === 2 || (ev.button === 0 && ev.shiftKey)) {
      pan = { x: ev.clientX, y: ev.clientY, tx: state.view.tx, ty: state.view.ty };
      svg.setPointerCapture(ev.pointerId);
      ev.preventDefault();
      return;
    }
    if (ev.button !== 0 || !state.request || !state.controls) return;
    const p = toWorld(ev);
    const kind = mainKind(state.request);
    if (kind === 'point') {
      // The snapped point as it is: a number's shortest text reads back as the same number.
      const q = KorvaneCursor.clicked(ev, p);
      answer('point ' + q[0] + ',' + q[1]);
    } else if (kind === 'entity') {
      KorvaneCursor.entityDown(ev, p);
    }
  });
  svg.addEventListener('pointermove', (ev) => {
    const at = performance.now();
    if (pan) {
      state.view.tx = pan.tx + ev.clientX - pan.x;
      state.view.ty = pan.ty + ev.clientY - pan.y;
      applyView();
      return;
    }
    const p = toWorld(ev);
    const q = KorvaneCursor.moved(ev, p);
    const r = state.request;
    if (r && r.rubber_band && state.controls) {
      if (moveInFlight) pendingMove = { p: q, at }; else sendMove(q, at);
    }
    const shown = rounded(q);
    $('cursor').textContent = shown[0] + ', ' + shown[1];
    if (r && mainKind(r) === 'entity') {
      const e = nearestEntity(p);
      const el = e ? state.elements.get(e.id) : null;
      if (hovered && hovered !== el) hovered.classList.remove('hover');
      if (el) el.classList.add('hover');
      hovered = el;
    }
  });
  svg.addEventListener('pointerup', (ev) => { pan = null; KorvaneCursor.up(ev, toWorld(ev)); });
  svg.addEventListener('contextmenu', (ev) => ev.preventDefault());
  svg.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const [sx, sy] = boxPosition(ev);
    const f = Math.pow(1.0015, -ev.deltaY);
    const v = state.view;
    v.tx = sx - (sx - v.tx) * f;
    v.ty = sy - (sy - v.ty) * f;
    v.s *= f;
    applyView();
  }, { passive: false });
}

// ---------------------------------------------------------------- the journal

const kRequests = new Set(['ads_get_int', 'ads_get_double', 'ads_get_string', 'ads_get_kword', 'ads_get_point2D',
  'ads_get_point2D_rb', 'ads_get_entity', 'ads_displ_mod_slb_icon_menu']);

function describe(line) {
  if (line.host !== undefined) {
    const level = line.level;
    if (level === 'warning') return ['warn', '⚠ ' + line.host];
    if (level === 'error') return ['error', '✖ ' + line.host];
    if (line.host === 'command') {
      // A host command line shows its script when it holds more than the name.
      const more = line.script !== undefined && line.script.trim() !== line.name;
      return ['command', '▶ ' + line.name + (more ? ' (' + line.script.trim().replace(/\n/g, ' ⏎ ') + ')' : '')];
    }
    if (line.host === 'input') return ['request', line.prompt + ' → ' + line.answer];
    if (line.host === 'loaded') return ['note', 'loaded ' + line.plugin];
    if (line.host === 'drag') return ['call', 'drag ' + line.point.slice(0, 2).join(',')];
    if (line.host === 'point resolved')
      return ['note', line.given.replace(/^point /, '') + ' from ' + line.from.slice(0, 2).join(',') + ' is ' +
        line.point.slice(0, 2).join(',')];
    return ['note', line.host];
  }
  const fn = line.fn;
  const show = (v) => v === null ? 'cancelled' : Array.isArray(v) ? v.slice(0, 2).join(',') : String(v);
  if (fn === 'ads_prompt') return ['prompt', line.args[0]];
  if (kRequests.has(fn)) {
    const prompt = fn === 'ads_get_kword' || fn === 'ads_get_entity' ? line.args[0]
      : fn === 'ads_displ_mod_slb_icon_menu' ? line.args[2] : line.args[1];
    return ['request', (prompt || fn) + ' → ' + show(line.ret)];
  }
  if (line.entity) return ['call', 'made ' + line.entity.type + ' ' + line.entity.id];
  return ['call', fn + '(' + line.args.map((a) => JSON.stringify(a)).join(', ') + ')' +
    (line.ret !== undefined ? ' → ' + JSON.stringify(line.ret) : '')];
}

// The journal pane (journal.js) keeps the lines and shows those in view.
function addJournal(line) { journalAppend(line); }

// For the benchmarks: when the page first showed the session, in ms since its navigation began
// (opened: the frame after the first snapshot painted), and when that snapshot's handling
// began and ended.
function markOpened(began) {
  const k = window.korvane;
  if (k.opened !== undefined || k.openSteps) return;
  k.openSteps = { snapshot: began, applied: performance.now() };
  requestAnimationFrame(() => setTimeout(() => { k.opened = performance.now(); }, 0));
}

// ---------------------------------------------------------------- files

async function writeFiles(path, body) {
  const name = $('file-name').value.trim();
  let reply = await post(path, { name, ...body });
  if (reply.status === 409 && reply.existing) {
    if (!confirm('Replace ' + reply.existing.join(', ') + ' in the working directory?')) return;
    reply = await post(path, { name, overwrite: true, ...body });
  }
  if (reply.ok && reply.replay) stickyNotice('Replay it with:', reply.replay);
}

// ---------------------------------------------------------------- start

function setup() {
  $('drawing-box').style.minHeight = '200px';
  const r = $('drawing').getBoundingClientRect();
  state.view.ty = r.height - 60;
  applyView();
  KorvaneCursor.setup();
  setupPointer();
  $('input').addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter') return;
    // Typed before the next request came: it answers that one.
    if (state.request && state.request.answered) { queueAnswer($('input').value); $('input').value = ''; return; }
    const line = typedAnswer($('input').value);
    if (line) { answer(line); return; }
    showRefusal('Not taken: that is no answer to this request (' + $('input').placeholder + ').');
    $('input').select();
  });
  setupKeys();
  setupView();
  document.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && state.request) { ev.preventDefault(); answer('cancel'); }
  });
  $('icon-menu').addEventListener('cancel', (ev) => { ev.preventDefault(); answer('cancel'); });
  $('icon-cancel').onclick = () => answer('cancel');
  $('cancel-btn').onclick = () => answer('cancel');
  $('default-btn').onclick = () => answer('default');
  $('fit').onclick = fit;
  $('save').onclick = () => writeFiles('api/save', {});
  $('export').onclick = () => writeFiles('api/export', { format: $('export-format').value });
  $('open').onclick = () => post('api/open', { name: $('file-name').value.trim() });
  $('restart').onclick = () => post('api/restart', { restore: true });
  $('restart-empty').onclick = () => post('api/restart', { restore: false });
  $('take-control').onclick = () => post('api/control', {});
  $('all-calls').onchange = journalRefilter;
  setupJournal();
  connect();
}

setup();

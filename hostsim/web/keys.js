// The keyboard loop of the page: the command line takes a command and its answers, Enter or
// Space on an empty line runs the last command again, ↑ and ↓ walk the commands given before,
// Tab completes a name, the focus comes back to the command line once a command has ended, and
// ? or F1 shows the keys. Also the commands' tooltips, and the colour and layer of new
// entities, which the page sets by running the host's COLOR and LAYER, so that a saved session
// replays them.
'use strict';

const keyLoop = {
  history: JSON.parse(sessionStorage.getItem('korvane-history') || '[]'),  // command lines, oldest first
  walk: -1,           // where ↑/↓ stand in the history (-1: at the line being typed)
  typed: '',          // the line being typed, kept while ↑/↓ walk
  last: null,         // what Enter on an empty line repeats: {line} or {menu: path, index, label}
  queued: null,       // answers typed with the command or ahead of its requests: {command, answers: [text]}
  completion: null,   // Tab's matches and where it stands: {matches, index}
  settings: { color: 7, layer: 0 },
};
keyLoop.last = keyLoop.history.length ? { line: keyLoop.history[keyLoop.history.length - 1] } : null;

function remember(line) {
  const h = keyLoop.history;
  if (h[h.length - 1] !== line) h.push(line);
  if (h.length > 200) h.shift();
  sessionStorage.setItem('korvane-history', JSON.stringify(h));
  keyLoop.last = { line };
}

function rememberMenuItem(path, index, label) { keyLoop.last = { menu: path, index, label }; }

// A command line: the command's name, then the answers to its first requests, each after a
// blank, as they would be typed one by one.
function runLine(line, { record = true } = {}) {
  const words = line.trim().split(/\s+/).filter((w) => w);
  if (!words.length) return;
  if (record) remember(words.join(' '));
  keyLoop.queued = words.length > 1 ? { command: words[0], answers: words.slice(1) } : null;
  run(words[0]);
}

function repeatLast() {
  const l = keyLoop.last;
  if (!l) { notice('No command to repeat yet.', 'info'); return; }
  if (l.line) { runLine(l.line.split(/\s+/)[0], { record: false }); return; }
  if (state.menus.some((m) => m.path === l.menu)) post('api/menu', { path: l.menu, index: l.index });
  else notice('The menu of ' + l.label + ' is closed.', 'info');
}

const sameCommand = (a, b) => (a || '').toUpperCase() === (b || '').toUpperCase();

// A request came: the next answer typed with the command answers it. Answers the command did
// not ask for are not given to another one.
function requestShown(r) {
  const q = keyLoop.queued;
  if (!q || !r) return;
  if (!sameCommand(q.command, (state.session || {}).running)) { keyLoop.queued = null; return; }
  const text = q.answers.shift();
  if (!q.answers.length) keyLoop.queued = null;
  const line = typedAnswer(text);
  if (line) { answer(line); return; }
  keyLoop.queued = null;
  $('input').value = text;
  showRefusal('Not taken: "' + text + '" does not answer this request (' + $('input').placeholder + ').');
}

function queueAnswer(text) {
  const command = (state.session || {}).running;
  const q = keyLoop.queued && sameCommand(keyLoop.queued.command, command) ? keyLoop.queued.answers : [];
  keyLoop.queued = { command, answers: q.concat([text]) };
}

function dropQueuedAnswers() { keyLoop.queued = null; }

// ---------------------------------------------------------------- the command line

function commandNames() {
  const s = state.session || {};
  const names = [];
  for (const p of s.plugins || []) names.push(...p.registered, ...p.exported);
  names.push(...(s.host_commands || []));
  return [...new Set(names)];
}

function commonPrefix(words) {
  let p = words[0] || '';
  for (const w of words) while (p && !w.toUpperCase().startsWith(p.toUpperCase())) p = p.slice(0, -1);
  return p;
}

function showCompletions(matches, index) {
  const box = $('completions');
  box.textContent = '';
  matches.slice(0, 8).forEach((m, i) => {
    const s = document.createElement('span');
    s.textContent = m;
    if (i === index) s.className = 'current';
    box.appendChild(s);
  });
  if (matches.length > 8) box.appendChild(document.createTextNode('… ' + (matches.length - 8) + ' more'));
}

// Tab: the one name that the first word begins, or the beginning that all such names share;
// once nothing more is shared, Tab steps through them (Shift+Tab back).
function complete(input, back) {
  const c = keyLoop.completion;
  const step = (matches, index) => {
    keyLoop.completion = { matches, index, shown: matches[index] };
    input.value = matches[index];
    showCompletions(matches, index);
  };
  if (c && c.matches.length > 1 && input.value === c.shown) {
    const n = c.matches.length;
    step(c.matches, c.index < 0 ? (back ? n - 1 : 0) : (c.index + (back ? n - 1 : 1)) % n);
    return;
  }
  const word = input.value.trim();
  const matches = commandNames().filter((n) => n.toUpperCase().startsWith(word.toUpperCase())).sort();
  if (!matches.length) {
    keyLoop.completion = null;
    $('completions').textContent = 'no command begins with ' + word;
    return;
  }
  if (matches.length === 1) { step(matches, 0); return; }
  const shared = commonPrefix(matches);
  if (shared.length > word.length) {
    keyLoop.completion = { matches, index: -1, shown: shared };
    input.value = shared;
    showCompletions(matches, -1);
    return;
  }
  step(matches, back ? matches.length - 1 : 0);
}

function walkHistory(input, up) {
  const h = keyLoop.history;
  if (!h.length) return;
  if (keyLoop.walk === -1) keyLoop.typed = input.value;
  let i = keyLoop.walk === -1 ? h.length : keyLoop.walk;
  i += up ? -1 : 1;
  if (i < 0) i = 0;
  if (i >= h.length) { keyLoop.walk = -1; input.value = keyLoop.typed; return; }
  keyLoop.walk = i;
  input.value = h[i];
}

function commandLineKey(ev) {
  const input = ev.target;
  if (ev.key !== 'Tab') { keyLoop.completion = null; $('completions').textContent = ''; }
  if (ev.key === 'Enter' || (ev.key === ' ' && input.value.trim() === '')) {
    ev.preventDefault();
    const line = input.value.trim();
    input.value = '';
    keyLoop.walk = -1;
    if (line) runLine(line); else repeatLast();
  } else if (ev.key === 'ArrowUp' || ev.key === 'ArrowDown') {
    ev.preventDefault();
    walkHistory(input, ev.key === 'ArrowUp');
  } else if (ev.key === 'Tab' && input.value.trim() !== '' && !/\s/.test(input.value.trim())) {
    ev.preventDefault();
    complete(input, ev.shiftKey);
  } else if (ev.key === 'Escape' && input.value) {
    input.value = '';
    keyLoop.walk = -1;
  }
}

// Once nothing runs, the keys go to the command line again, unless the user is typing into
// another field.
function focusCommandLine() {
  const s = state.session || {};
  if (!state.controls || s.running || state.request || $('help').open) return;
  const a = document.activeElement;
  const typing = a && a !== $('input') && a !== $('command-input') && (a.tagName === 'INPUT' || a.tagName === 'SELECT' || a.tagName === 'TEXTAREA');
  if (!typing) $('command-input').focus();
}

// ---------------------------------------------------------------- tooltips

function menuItemsOf(name) {
  const found = [];
  for (const m of state.menus)
    for (const i of m.items) if (i.command.toUpperCase() === name.toUpperCase()) found.push(m.title + ': ' + i.label);
  return found;
}

function commandTip(name, plugin) {
  const s = state.session || {};
  const file = plugin ? plugin.path.split('/').pop() : '';
  let tip;
  if (plugin && plugin.registered.includes(name)) {
    const fn = (plugin.functions || {})[name];
    tip = name + ': ' + (fn ? 'runs ' + fn + ' of ' : 'a command of ') + file;
  } else if (plugin) {
    tip = name + ': a function that ' + file + ' exports, run by name';
  } else {
    const t = (s.host_command_texts || {})[name];
    tip = name + ': ' + (t ? t.makes + '. It asks for ' + t.prompts + '.' : 'a command of the host');
  }
  const items = menuItemsOf(name);
  if (items.length) tip += '\nIn the menus: ' + items.join(', ');
  return tip;
}

// Every command button's tooltip says what it does.
function describeCommands() {
  const s = state.session || {};
  for (const b of document.querySelectorAll('#command-groups button.cmd')) {
    const name = b.dataset.command;
    const plugin = b.closest('.group.host') ? null
      : (s.plugins || []).find((p) => p.registered.includes(name) || p.exported.includes(name));
    b.title = commandTip(name, plugin);
  }
}

// ---------------------------------------------------------------- colour and layer

const kColorNames = ['BYBLOCK', 'RED', 'YELLOW', 'GREEN', 'CYAN', 'BLUE', 'MAGENTA', 'WHITE'];

function colorName(c) { return c === 256 ? 'BYLAYER' : kColorNames[c] || String(c); }

function showSettings(settings) {
  if (!settings) return;
  keyLoop.settings = settings;
  if (state.session) state.session.settings = { color: settings.color, layer: settings.layer };
  const c = settings.color;
  $('color-chip').style.background = c === 0 || c === 256 ? 'repeating-linear-gradient(45deg, #999 0 3px, #fff 3px 6px)' : color(c);
  $('color-number').textContent = colorName(c);
  $('color-swatch').dataset.color = c;
  if (document.activeElement !== $('layer-input')) $('layer-input').value = settings.layer;
  $('layer-input').dataset.layer = settings.layer;
}

// The page sets a colour or layer as the user would type it: the host command and its answer.
function setEntitySetting(command, value) {
  const s = state.session || {};
  if (!(s.alive && s.ready && !s.running && state.controls)) { notice('A command is running: finish it first.', 'info'); return; }
  runLine(command + ' ' + value, { record: false });
}

function openPalette() {
  const p = $('palette');
  if (!p.hidden) { p.hidden = true; return; }
  p.textContent = '';
  for (let c = 1; c <= 9; c++) {
    const b = document.createElement('button');
    b.className = 'color';
    b.dataset.color = c;
    b.title = colorName(c) + ' (' + c + ')';
    b.style.background = color(c);
    b.onclick = () => { p.hidden = true; setEntitySetting('COLOR', c); };
    p.appendChild(b);
  }
  const other = document.createElement('input');
  other.size = 7;
  other.placeholder = 'name or 0–256';
  other.title = 'any colour: a name (RED … WHITE, BYLAYER, BYBLOCK) or a number, then Enter';
  other.onkeydown = (ev) => {
    if (ev.key === 'Enter' && other.value.trim()) { p.hidden = true; setEntitySetting('COLOR', other.value.trim()); }
    if (ev.key === 'Escape') { ev.stopPropagation(); p.hidden = true; }
  };
  p.appendChild(other);
  p.hidden = false;
}

// ---------------------------------------------------------------- help and keys

function toggleHelp() {
  const h = $('help');
  if (h.open) h.close(); else h.showModal();
}

function editable(el) {
  return el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable) && el !== $('command-input');
}

function setupKeys() {
  const line = $('command-input');
  line.addEventListener('keydown', commandLineKey);
  $('help-btn').onclick = toggleHelp;
  $('help-close').onclick = () => $('help').close();
  $('help').addEventListener('close', focusCommandLine);
  $('color-swatch').onclick = openPalette;
  $('layer-input').addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter') return;
    const v = ev.target.value.trim();
    if (v && v !== ev.target.dataset.layer) setEntitySetting('LAYER', v);
  });
  // Before the page's own keys: the help, a zoom window and the palette take Escape first.
  window.addEventListener('keydown', (ev) => {
    if (ev.key === 'F1' || (ev.key === '?' && !editable(ev.target) && !(ev.target === line && line.value))) {
      ev.preventDefault();
      ev.stopImmediatePropagation();
      toggleHelp();
      return;
    }
    if (ev.key === 'Escape') {
      if ($('help').open) { ev.stopImmediatePropagation(); return; }  // the dialog closes itself
      if (viewLoop.window) { ev.preventDefault(); ev.stopImmediatePropagation(); endZoomWindow(); return; }
      if (!$('palette').hidden) { ev.stopImmediatePropagation(); $('palette').hidden = true; return; }
    }
    // A key typed outside any field goes to the request's input while one waits, else to the
    // command line.
    const s = state.session || {};
    if (state.request && state.controls && !editable(ev.target) && ev.target.tagName !== 'SELECT' && !$('input').disabled &&
        ev.key.length === 1 && ev.key !== ' ' && !ev.ctrlKey && !ev.altKey && !ev.metaKey && !$('help').open) {
      $('input').focus();
      return;
    }
    if (!editable(ev.target) && ev.target !== line && ev.target.tagName !== 'SELECT' && !state.request && !s.running &&
        state.controls && !$('help').open && !ev.ctrlKey && !ev.altKey && !ev.metaKey &&
        (ev.key.length === 1 || ev.key === 'Enter' || ev.key === 'ArrowUp' || ev.key === 'ArrowDown')) {
      if (ev.target.tagName === 'BUTTON' && (ev.key === ' ' || ev.key === 'Enter')) return;  // the button's own
      line.focus();
      if (ev.key.length !== 1 || ev.key === ' ') { ev.preventDefault(); commandLineKey({ target: line, key: ev.key, preventDefault() {} }); }
    }
  }, { capture: true });
}

// What the prompt bar says besides the request: a refused answer (until the next answer), what
// runs while no request waits, and notices that stay until dismissed (the replay line).
'use strict';

const promptLoop = { note: '' };

// An answer was refused and the request waits again: why, beside the prompt.
function showRefusal(text) {
  const r = $('refusal');
  r.textContent = text;
  r.hidden = false;
  dropQueuedAnswers();
}

function clearRefusal() {
  $('refusal').textContent = '';
  $('refusal').hidden = true;
}

// The prompt while no request waits: what runs (and what it just did), or the invitation.
function idlePromptText() {
  const s = state.session || {};
  if (!s.running) { promptLoop.note = ''; return 'Choose a command.'; }
  return s.running + ' is running' + (promptLoop.note ? ': ' + promptLoop.note : '…');
}

function showRunning(note) {
  promptLoop.note = note;
  if (!state.request) $('prompt').textContent = idlePromptText();
}

// A notice that stays until its × is clicked, in a bar of its own above the drawing (not over
// it, where it would take the clicks); its text can be selected and copied.
function stickyNotice(label, text) {
  // A newer one of the same kind replaces the one before (the replay line of the last save).
  for (const old of document.querySelectorAll('#stickies .sticky')) if (old.dataset.label === label) old.remove();
  const n = document.createElement('div');
  n.className = 'sticky';
  n.dataset.label = label;
  const l = document.createElement('span');
  l.textContent = label + ' ';
  const t = document.createElement('code');
  t.className = 'text';
  t.textContent = text;
  const close = document.createElement('button');
  close.className = 'dismiss';
  close.textContent = '×';
  close.title = 'dismiss';
  close.onclick = () => n.remove();
  n.append(l, t, close);
  $('stickies').appendChild(n);
  return n;
}

// The session changed: the prompt, the tooltips, the colour and layer, and the focus.
function sessionShown(s) {
  if (!state.request) $('prompt').textContent = idlePromptText();
  if (!s.running) { clearRefusal(); commandEnded(); }
  if (s.settings) showSettings(s.settings);
  setTimeout(focusCommandLine, 0);
}

// Undo and redo on the page: two buttons in the header and Ctrl+Z / Ctrl+Y (Ctrl+Shift+Z
// too), which run the host commands UNDO and REDO as any command runs, so that the saved
// session records them and replays them.
'use strict';

// Whether a key press belongs to a text field being typed in (its own undo takes it).
function typingIn(el) {
  return el && (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && el.type !== 'checkbox')) &&
    !el.disabled && el.value !== '';
}

function setupUndo() {
  const fit = document.getElementById('fit');
  for (const [id, command, title] of [
    ['undo', 'UNDO', 'take back the last command (Ctrl+Z)'],
    ['redo', 'REDO', 'put back the command undone last (Ctrl+Y)'],
  ]) {
    const b = document.createElement('button');
    b.id = id;
    // Enabled and disabled with the command buttons: only while no command runs.
    b.className = 'cmd history';
    b.textContent = command === 'UNDO' ? 'Undo' : 'Redo';
    b.title = title;
    b.disabled = true;
    b.onclick = () => run(command);
    fit.parentNode.insertBefore(b, fit);
  }
  document.addEventListener('keydown', (ev) => {
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
    const key = ev.key.toLowerCase();
    const command = key === 'z' ? (ev.shiftKey ? 'REDO' : 'UNDO') : key === 'y' && !ev.shiftKey ? 'REDO' : null;
    if (!command || typingIn(document.activeElement)) return;
    ev.preventDefault();
    const button = document.getElementById(command === 'UNDO' ? 'undo' : 'redo');
    if (button.disabled) notice('Finish or cancel the command first: ' + command + ' takes back whole commands.', 'info');
    else run(command);
  });
}

// After the page's own script has set up the page.
document.addEventListener('DOMContentLoaded', setupUndo);

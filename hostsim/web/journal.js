// The journal pane. The page holds the journal's lines it was given (the last part of the
// journal when it opened, every line since, and older ones fetched when the user scrolls up to
// them), and only the rows in view are in the DOM: every row has one height, so the pane knows
// where each one goes without measuring it, and a journal of 100,000 lines costs no more to
// show than one of a hundred.
'use strict';

const kJournalRowHeight = 18;   // px; #log li has this height
const kJournalRowsAround = 30;  // rows drawn beyond each edge of the view
const kJournalFetch = 1000;     // older lines fetched at a time

const journalPane = {
  first: 0,          // the number in the server's journal of state.journal[0]
  older: [],         // older lines fetched, oldest first: they end just before line `first`
  rows: [],          // the numbers of the lines shown as rows, oldest first
  stick: true,       // the pane follows the newest line (the user has not scrolled up)
  top: 0,            // the pane's scrollTop when last seen, to tell a scroll up from a layout change
  fetching: false,
  generation: 0,     // a new journal makes an answer to an earlier fetch obsolete
  scheduled: false,
  drawn: '',         // what the DOM shows: the range and row count it was drawn for
};

function journalLine(n) {
  const p = journalPane;
  return n >= p.first ? state.journal[n - p.first] : p.older[n - (p.first - p.older.length)];
}

// The lines before the oldest the page holds: the server has them, the page has not fetched them.
function journalLeftOut() { return journalPane.first - journalPane.older.length; }

function journalShows(line) { return $('all-calls').checked || describe(line)[0] !== 'call'; }

// A new journal: the lines from number `first` on (a snapshot's, or none for a new session).
function journalReset(lines, first) {
  const p = journalPane;
  p.generation++;
  p.first = first;
  p.older = [];
  p.fetching = false;
  state.journal = lines.slice();
  p.stick = true;
  journalRefilter();
}

function journalAppend(line) {
  const n = journalPane.first + state.journal.length;
  state.journal.push(line);
  if (journalShows(line)) {
    journalPane.rows.push(n);
    journalSchedule();
  }
}

// The rows again, after the filter changed.
function journalRefilter() {
  const p = journalPane, rows = [];
  const from = journalLeftOut(), to = p.first + state.journal.length;
  for (let n = from; n < to; n++) if (journalShows(journalLine(n))) rows.push(n);
  p.rows = rows;
  p.stick = true;
  p.drawn = '';
  journalSchedule();
}

// Draws at the next frame, or soon when the page is in the background and gets no frames.
function journalSchedule() {
  if (journalPane.scheduled) return;
  journalPane.scheduled = true;
  requestAnimationFrame(journalDraw);
  setTimeout(journalDraw, 100);
}

function journalDraw() {
  const p = journalPane;
  if (!p.scheduled) return;
  p.scheduled = false;
  const pane = $('log-pane'), log = $('log'), more = $('log-more');
  const left = journalLeftOut();
  more.hidden = left === 0;
  if (left) $('log-more-text').textContent = left + ' earlier line' + (left === 1 ? '' : 's') + ' not loaded';
  const height = p.rows.length * kJournalRowHeight;
  if (log.style.height !== height + 'px') log.style.height = height + 'px';
  if (p.stick) pane.scrollTop = pane.scrollHeight;
  p.top = pane.scrollTop;
  const top = log.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop;
  const y = pane.scrollTop - top;
  const from = Math.max(0, Math.floor(y / kJournalRowHeight) - kJournalRowsAround);
  const to = Math.min(p.rows.length, Math.ceil((y + pane.clientHeight) / kJournalRowHeight) + kJournalRowsAround);
  const key = from + ' ' + to + ' ' + p.rows.length + ' ' + p.rows[from];
  if (key !== p.drawn) {
    p.drawn = key;
    const items = [];
    for (let i = from; i < to; i++) {
      const [kind, text] = describe(journalLine(p.rows[i]));
      const li = document.createElement('li');
      li.className = kind;
      li.textContent = text;
      li.title = text;
      li.style.top = i * kJournalRowHeight + 'px';
      items.push(li);
    }
    log.replaceChildren(...items);
  }
  if (left && !p.fetching && y < 5 * kJournalRowHeight && !p.stick) journalFetchOlder();
}

async function journalFetchOlder() {
  const p = journalPane, generation = p.generation, before = journalLeftOut();
  if (!before || p.fetching) return;
  p.fetching = true;
  let reply = null;
  try {
    const res = await fetch('api/journal?before=' + before + '&count=' + kJournalFetch, { headers: { 'X-Korvane-Token': token } });
    if (res.ok) reply = await res.json();
  } catch (e) { /* the connection is lost: the next scroll tries again */ }
  if (generation !== p.generation) return;
  p.fetching = false;
  if (!reply || reply.first + reply.lines.length !== before) return;
  p.older = reply.lines.concat(p.older);
  const added = [];
  reply.lines.forEach((line, i) => { if (journalShows(line)) added.push(reply.first + i); });
  p.rows = added.concat(p.rows);
  // The rows in view stay where they were.
  $('log-pane').scrollTop += added.length * kJournalRowHeight;
  p.top = $('log-pane').scrollTop;
  p.drawn = '';
  journalSchedule();
}

function setupJournal() {
  const pane = $('log-pane');
  // A scroll event comes after the layout may have changed again (a toolbar opened, the pane
  // shorter): only a scroll up stops the pane following, and one to the bottom resumes it.
  pane.addEventListener('scroll', () => {
    const p = journalPane;
    if (pane.scrollTop + pane.clientHeight >= pane.scrollHeight - kJournalRowHeight / 2) p.stick = true;
    else if (pane.scrollTop < p.top) p.stick = false;
    p.top = pane.scrollTop;
    journalSchedule();
  }, { passive: true });
  new ResizeObserver(() => journalSchedule()).observe(pane);
  $('log-more-load').onclick = () => journalFetchOlder();
  // For the tests: every row the pane shows, scrolled into view or not, as [kind, text].
  window.korvane.journalRows = () => journalPane.rows.map((n) => describe(journalLine(n)));
}

// A page opened on a long session: it shows the whole drawing, the end of the journal with only
// the rows in view in the document, older lines fetched as the user scrolls up, and the request
// that waits, which it can answer.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Driver } from './driver.mjs';
import { clickAt, launchBrowser, plugin, setView, shot, startServer, waitIdle, waitPrompt } from './harness.mjs';

const kCommands = 300;

let browser, server, driver, session;
before(async () => {
  browser = await launchBrowser();
  server = await startServer([plugin('umlkit')]);
  driver = new Driver(server, 'long-session');
  await driver.connect();
  await driver.arrows(kCommands);
  // A request left waiting: the page that opens next is to offer it.
  await driver.post('api/run', { command: 'UML_WARR1' });
  await driver.next((e) => e.t === 'request');
  session = await (await fetch(`${server.origin}/api/stats?token=${server.token}`)).json();
});
after(async () => {
  await browser.close();
  await server.stop();
});

async function serverJournal(beforeLine, count) {
  const url = `${server.origin}/api/journal?token=${server.token}&before=${beforeLine}&count=${count}`;
  return (await fetch(url)).json();
}

// The whole journal, in the pieces the server hands out.
async function wholeJournal() {
  let lines = [];
  for (let beforeLine = session.journal; beforeLine > 0;) {
    const piece = await serverJournal(beforeLine, 5000);
    assert.ok(piece.lines.length > 0 && piece.lines.length <= 5000);
    lines = piece.lines.concat(lines);
    beforeLine = piece.first;
  }
  return lines;
}

describe('a page opened on a long session', () => {
  let page;
  before(async () => {
    page = await browser.newPage();
    page.on('pageerror', (e) => { throw new Error('page error: ' + e.message); });
    // The page takes the driver's id, as a reload of its tab would: it keeps control, and the
    // request stays waiting when the driver goes.
    await page.evaluateOnNewDocument(() => sessionStorage.setItem('korvane-client', 'long-session'));
    await page.goto(server.url);
    await page.waitForFunction(() => window.korvane && window.korvane.opened !== undefined, { polling: 50 });
    await driver.close();
  });
  after(async () => { await page.close(); });

  test('shows every entity of the drawing', async () => {
    assert.equal(session.entities, 8 * kCommands);
    const [held, drawn] = await page.evaluate(() => [window.korvane.state.entities.size,
      document.querySelectorAll('#entities > line').length]);
    assert.equal(held, session.entities);
    assert.equal(drawn, session.entities, 'the thin arrows are lines');
    await shot(page, 'bigsession-opened');
  });

  test('holds the end of the journal, and puts only the rows in view into the document', async () => {
    const tail = await serverJournal(session.journal, 2000);
    const [lines, first, rows, dom, more] = await page.evaluate(() => [window.korvane.state.journal,
      journalPane.first, window.korvane.journalRows(), [...document.querySelectorAll('#log li')].map((li) =>
        [li.className, li.textContent, li.getBoundingClientRect().bottom]),
      document.getElementById('log-more').hidden ? '' : document.getElementById('log-more-text').textContent]);
    assert.deepEqual(lines, tail.lines);
    assert.equal(first, tail.first);
    assert.ok(first > 0, 'the session has more lines than a snapshot carries');
    assert.equal(more, first + ' earlier lines not loaded');
    assert.ok(dom.length > 10 && dom.length < 200, dom.length + ' rows in the document');
    // The pane shows the newest rows: the document's last rows are the journal's last.
    assert.deepEqual(dom.slice(-10).map(([kind, text]) => [kind, text]), rows.slice(-10));
    const paneBottom = await page.$eval('#log-pane', (p) => p.getBoundingClientRect().bottom);
    assert.ok(Math.abs(dom.at(-1)[2] - paneBottom) < 20, 'the last row is at the bottom of the pane');
  });

  test('scrolled to the top, it fetches the older lines until it holds the whole journal', async () => {
    const all = await wholeJournal();
    for (let i = 0; i < 100; i++) {
      const left = await page.evaluate(() => journalLeftOut());
      if (left === 0) break;
      await page.$eval('#log-pane', (p) => { p.scrollTop = 0; p.dispatchEvent(new Event('scroll')); });
      await page.waitForFunction((l) => journalLeftOut() < l, { polling: 50 }, left);
    }
    await page.$eval('#log-pane', (p) => { p.scrollTop = 0; });
    // The pane draws its rows once a frame: wait for the frame that shows the top.
    await page.waitForFunction((first) => {
      const li = document.querySelector('#log li');
      return li.style.top === '0px' && li.textContent === first;
    }, { polling: 50, timeout: 10000 }, 'loaded ' + plugin('umlkit'));
    const [older, held, top, more] = await page.evaluate(() => [journalPane.older, window.korvane.state.journal,
      document.querySelector('#log li').textContent, document.getElementById('log-more').hidden]);
    assert.equal(older.length + held.length, all.length);
    assert.deepEqual(older.concat(held), all);
    assert.equal(top, 'loaded ' + plugin('umlkit'), 'the first row is the journal\'s first line');
    assert.ok(more, 'nothing is left out');
    await shot(page, 'bigsession-journal-top');
  });

  test('every call shown: the calls become rows too', async () => {
    const before = await page.evaluate(() => window.korvane.journalRows().length);
    await page.click('#all-calls');
    const after = await page.evaluate(() => window.korvane.journalRows());
    assert.equal(after.length, session.journal, 'a row for every line');
    assert.ok(after.length > before);
    await page.waitForFunction(() => [...document.querySelectorAll('#log li')].some((li) => li.className === 'call'),
      { polling: 50 });
    await page.click('#all-calls');
  });

  test('a pane made shorter while it follows the newest line goes on following it; a scroll up stops it', async () => {
    // The scroll event of the pane's own scroll to the bottom arrives after the layout changed
    // (a toolbar opened): it is not the user's scroll up.
    const [shorter, following, afterUp] = await page.$eval('#log-pane', (pane) => {
      pane.scrollTop = pane.scrollHeight;
      pane.dispatchEvent(new Event('scroll'));
      const tall = pane.clientHeight;
      pane.style.flex = 'none';
      pane.style.height = Math.floor(tall / 2) + 'px';
      const shorter = pane.clientHeight < tall && pane.scrollTop + pane.clientHeight < pane.scrollHeight - 20;
      pane.dispatchEvent(new Event('scroll'));
      const following = journalPane.stick;
      pane.scrollTop -= 100;
      pane.dispatchEvent(new Event('scroll'));
      const afterUp = journalPane.stick;
      pane.style.flex = pane.style.height = '';
      pane.scrollTop = pane.scrollHeight;
      pane.dispatchEvent(new Event('scroll'));
      return [shorter, following, afterUp];
    });
    assert.ok(shorter, 'the pane is shorter and no longer at its bottom');
    assert.equal(following, true, 'it still follows');
    assert.equal(afterUp, false, 'a scroll up stops it following');
  });

  test('offers the request that waits, and its answers make the arrow', async () => {
    await waitPrompt(page, 'first point');
    assert.equal(await page.$eval('#input', (i) => i.disabled), false);
    await setView(page, 3, 60, 700);
    await clickAt(page, 40, 150);
    await waitPrompt(page, 'second point');
    await clickAt(page, 90, 160);
    await waitIdle(page);
    const drawn = await page.evaluate(() => [...window.korvane.state.entities.values()].slice(-2).map((e) => e.type));
    assert.deepEqual(drawn, ['trace', 'solid']);
    await shot(page, 'bigsession-answered');
  });
});

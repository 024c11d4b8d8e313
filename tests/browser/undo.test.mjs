// Typed relative and polar points, and undo and redo by the keys and the buttons, in hostsim
// serve; the saved session replays in batch mode to the same drawing.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  entities, hostsim, launchBrowser, openPage, plugin, run, setView, shot, startServer, type, waitIdle, waitPrompt,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// The entities as "type x,y x,y", in id order.
async function shapes(page) {
  return (await entities(page)).sort((a, b) => a.id - b.id)
    .map((e) => [e.type, ...e.points.map((p) => p[0] + ',' + p[1])].join(' '));
}

async function waitShapes(page, count) {
  await page.waitForFunction((n) => window.korvane.state.entities.size === n, { timeout: 10000 }, count);
}

// The next point of LINE, typed; resolves once the segment it makes is drawn.
async function nextPoint(page, text, count) {
  await type(page, text);
  await waitShapes(page, count);
  await waitPrompt(page, 'Next point');
}

async function ctrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

// A command run, idle again, and the number of entities it leaves.
async function settled(page, count) {
  await waitIdle(page);
  await page.waitForSelector('#undo:not(:disabled)');
  await waitShapes(page, count);
}

describe('points and undo', () => {
  let server, page;
  before(async () => {
    server = await startServer([plugin('samplecmds')]);
    page = await openPage(browser, server);
    await setView(page, 12, 100, 500);
  });
  after(async () => { await page.close(); await server.stop(); });

  test('typed @ and < points, Ctrl+Z, Ctrl+Y and the buttons, saved and replayed', async () => {
    await run(page, 'LINE');
    await waitPrompt(page, 'First point');
    await type(page, '10,10');
    await waitPrompt(page, 'Next point');
    // A malformed point is refused with what a point is, and the request waits for another.
    await type(page, '@10<');
    await page.waitForFunction(() => [...document.querySelectorAll('#notices .notice.error')].some((n) =>
      n.textContent.includes('@DX,DY[,DZ] or @D<A')), { timeout: 10000 });
    await waitPrompt(page, 'Next point');
    await page.waitForSelector('#input:not(:disabled)');
    await shot(page, 'undo-malformed-point');
    await nextPoint(page, '@10,0', 1);
    await nextPoint(page, '@5<90', 2);
    // Ctrl+Z in the point field while it holds text is the field's own undo, not UNDO.
    await page.focus('#input');
    await page.keyboard.type('@3');
    await ctrl(page, 'z');
    assert.equal(await page.evaluate(() => window.korvane.state.journal.some((l) => l.name === 'UNDO')), false);
    await page.$eval('#input', (i) => { i.value = ''; });
    await type(page, '');
    await settled(page, 2);
    assert.deepEqual(await shapes(page), ['line 10,10 20,10', 'line 20,10 20,15']);
    // The journal says what each typed point came to.
    const notes = await page.$$eval('#log li', (lis) => lis.map((li) => li.textContent));
    assert.ok(notes.includes('@10,0 from 10,10 is 20,10'), notes.join('\n'));
    assert.ok(notes.includes('@5<90 from 20,10 is 20,15'), notes.join('\n'));
    await shot(page, 'undo-typed-points');

    await run(page, 'CIRCLE');
    await waitPrompt(page, 'Centre point');
    await type(page, '@0,-10');
    await waitPrompt(page, 'Radius');
    await type(page, '3');
    await settled(page, 3);
    const circle = (await entities(page)).find((e) => e.type === 'circle');
    assert.deepEqual(circle.points[0].slice(0, 2), [20, 5]);
    await shot(page, 'undo-before');

    await ctrl(page, 'z');
    await settled(page, 2);
    assert.equal(await page.$$eval('#entities circle', (cs) => cs.length), 0, 'the circle is no longer drawn');
    await shot(page, 'undo-ctrl-z');
    await ctrl(page, 'y');
    await settled(page, 3);
    await page.click('#undo');
    await settled(page, 2);
    await page.click('#undo');
    await settled(page, 0);
    await shot(page, 'undo-button-twice');
    await page.click('#redo');
    await settled(page, 2);
    assert.deepEqual(await shapes(page), ['line 10,10 20,10', 'line 20,10 20,15']);
    await shot(page, 'undo-redo-button');

    await page.$eval('#file-name', (i) => { i.value = 'undo'; });
    await page.click('#save');
    const saved = () => ['undo.json', 'undo.answers', 'undo.jsonl'].every((f) => fs.existsSync(path.join(server.dir, f)));
    for (let i = 0; i < 50 && !saved(); i++) await new Promise((r) => setTimeout(r, 100));
    const text = fs.readFileSync(path.join(server.dir, 'undo.answers'), 'utf8');
    // The answers hold the points the host resolved, and the history as commands.
    assert.match(text, /# LINE\npoint 10,10\npoint 20,10\npoint 20,15\ndefault\n# CIRCLE\npoint 20,5\ndouble 3\n/);
    assert.doesNotMatch(text, /@/);
    const replay = text.match(/^# replay: hostsim (.*)$/m);
    assert.ok(replay, text.slice(0, 400));
    assert.match(replay[1], / LINE CIRCLE UNDO REDO UNDO UNDO REDO$/);
    const sh = spawnSync('sh', ['-c', 'exec "$0" ' + replay[1], hostsim], { cwd: server.dir, encoding: 'utf8' });
    assert.equal(sh.status, 0, sh.stderr);
    assert.equal(fs.readFileSync(path.join(server.dir, 'undo.replayed.json'), 'utf8'),
      fs.readFileSync(path.join(server.dir, 'undo.json'), 'utf8'));
  });
});

// The page as a draftsperson works it: the keyboard loop (the command line with its answers,
// repeat by Enter or Space, history, Tab, the help of the keys, the focus back on the command
// line), tooltips, the colour and layer of new entities replayed from a saved session, a view
// that follows its box, zoom window and previous, a narrow window, a plug-in's screen drawing
// and zooms, and a refused answer offered again.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  entities, hostsim, launchBrowser, openPage, plugin, run, screenOf, shot, startServer, type, waitIdle, waitPrompt,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const all = () => [plugin('umlkit'), plugin('samplecmds'), plugin('libmenus')];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function commandLine(page, keys) {
  await page.focus('#command-input');
  await page.keyboard.type(keys);
}

const focused = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);

// The middle of the drawing's box in drawing units, and the scale.
async function viewMiddle(page) {
  return page.evaluate(() => {
    const r = document.getElementById('drawing-box').getBoundingClientRect();
    const v = window.korvane.state.view;
    return { x: (r.width / 2 - v.tx) / v.s, y: (v.ty - r.height / 2) / v.s, s: v.s, w: r.width, h: r.height };
  });
}

function near(a, b, what) { assert.ok(Math.abs(a - b) < 1e-6 * Math.max(1, Math.abs(b)), `${what}: ${a} is not ${b}`); }

describe('the keyboard loop', () => {
  let server, page;
  before(async () => {
    server = await startServer(all());
    page = await openPage(browser, server);
  });
  after(async () => { await page.close(); await server.stop(); });

  test('a command line with its answers, then Enter and Space repeat it, the focus back on the line', async () => {
    await commandLine(page, 'circle 10,10 5');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.korvane.state.entities.size === 1);
    await waitIdle(page);
    await page.waitForFunction(() => document.activeElement.id === 'command-input');
    assert.deepEqual((await entities(page)).map((e) => [e.type, e.radius]), [['circle', 5]]);

    // Enter on the empty line: the command again, without the answers typed with it.
    await page.keyboard.press('Enter');
    await waitPrompt(page, 'Centre point');
    // The page moves the focus once the request is shown (in a task of its own).
    await page.waitForFunction(() => document.activeElement.id === 'input', { timeout: 5000 });
    await type(page, '30,10');
    await waitPrompt(page, 'Radius');
    await type(page, '2');
    await waitIdle(page);
    await page.waitForFunction(() => document.activeElement.id === 'command-input');
    // Space on the empty line does the same.
    await page.keyboard.press('Space');
    await waitPrompt(page, 'Centre point');
    assert.equal(await page.$eval('#command-input', (i) => i.value), '', 'the Space is not typed');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    assert.equal((await entities(page)).length, 2);
    await page.waitForFunction(() => document.activeElement.id === 'command-input');
  });

  test('↑ and ↓ walk the command lines given before, back to what was being typed', async () => {
    await commandLine(page, 'LINE');
    await page.keyboard.press('Enter');
    await waitPrompt(page, 'First point');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    await page.waitForFunction(() => document.activeElement.id === 'command-input');
    await page.keyboard.type('PIE');
    const value = () => page.$eval('#command-input', (i) => i.value);
    await page.keyboard.press('ArrowUp');
    assert.equal(await value(), 'LINE');
    await page.keyboard.press('ArrowUp');
    assert.equal(await value(), 'circle 10,10 5');
    await page.keyboard.press('ArrowUp');
    assert.equal(await value(), 'circle 10,10 5', 'the oldest stays');
    await page.keyboard.press('ArrowDown');
    assert.equal(await value(), 'LINE');
    await page.keyboard.press('ArrowDown');
    assert.equal(await value(), 'PIE', 'the line being typed comes back');
  });

  test('keys typed outside any field go to the command line, or to the request that waits', async () => {
    await page.$eval('#command-input', (i) => { i.value = ''; });
    await page.click('#status');
    await page.keyboard.type('line');
    await page.keyboard.press('Enter');
    await waitPrompt(page, 'First point');
    await page.click('#status');
    await page.keyboard.type('3,3');
    await page.keyboard.press('Enter');
    await waitPrompt(page, 'Next point');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    assert.ok(await page.evaluate(() => window.korvane.state.journal.some((l) => l.host === 'input' && l.answer === 'point 3,3')));
  });

  test('Tab completes a name, then steps through the names that share it', async () => {
    const value = () => page.$eval('#command-input', (i) => i.value);
    await page.$eval('#command-input', (i) => { i.value = ''; });
    await page.focus('#command-input');
    for (const [typed, tabs, want] of [
      ['pie', 1, 'PIECHART'],             // one plug-in command
      ['bloc', 1, 'BLOCKLIB'],            // a host command
      ['UML_WA', 1, 'UML_WARR'],          // what four names share
      ['UML_WA', 2, 'UML_WARR1'],         // then each in turn
      ['UML_WA', 3, 'UML_WARR2'],
      ['draw_one', 1, 'draw_one_to_one_has_'],  // exported functions too, in their own spelling
    ]) {
      await page.$eval('#command-input', (i) => { i.value = ''; });
      await page.keyboard.type(typed);
      for (let i = 0; i < tabs; i++) await page.keyboard.press('Tab');
      assert.equal(await value(), want, `${typed} and ${tabs} Tab`);
      assert.equal(await focused(page), 'command-input', 'Tab stays on the line');
    }
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await value(), 'draw_one_to_one_has_xor', 'Shift+Tab steps back from the last');
    assert.equal(await page.$eval('#completions', (c) => c.textContent), 'draw_one_to_one_has_gendraw_one_to_one_has_xor');
    await page.$eval('#command-input', (i) => { i.value = ''; });
  });

  test('? and F1 show the keys; Escape closes them without cancelling the request', async () => {
    await page.focus('#command-input');
    await page.keyboard.press('?');
    await page.waitForFunction(() => document.getElementById('help').open);
    const keys = await page.$eval('#help', (h) => h.textContent);
    for (const k of ['Enter, Space', 'Tab', 'F3', 'F8', 'Ctrl+Z, Ctrl+Y', 'Escape', 'F1']) assert.ok(keys.includes(k), k);
    await shot(page, 'pageloop-help');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('help').open);
    assert.equal(await page.$eval('#command-input', (i) => i.value), '', 'the ? is not typed');

    await run(page, 'PIECHART');
    await waitPrompt(page, 'radius');
    await page.keyboard.press('F1');
    await page.waitForFunction(() => document.getElementById('help').open);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('help').open);
    await sleep(200);
    assert.ok(await page.evaluate(() => window.korvane.state.request), 'the request still waits');
    await page.keyboard.press('Escape');
    await waitIdle(page);
  });

  test('answers typed faster than the requests come answer them in turn', async () => {
    await run(page, 'CIRCLE');
    await waitPrompt(page, 'Centre point');
    // Both Enters come before the host's next request reaches the page.
    await page.$eval('#input', (input) => {
      const enter = () => input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      input.value = '50,10';
      enter();
      input.value = '4';
      enter();
    });
    await waitIdle(page);
    assert.deepEqual((await entities(page)).slice(-1).map((e) => [e.type, e.points[0].slice(0, 2), e.radius]),
      [['circle', [50, 10], 4]]);
  });

  test('answers typed with a command that it does not ask for are not given to the next one', async () => {
    const before = (await entities(page)).length;
    await commandLine(page, 'circle 70,10 3 9');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => window.korvane.state.entities.size === n + 1, {}, before);
    await waitIdle(page);
    await run(page, 'PIECHART');
    await waitPrompt(page, 'radius');
    assert.equal(await page.$eval('#input', (i) => i.value), '');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    assert.ok(!(await page.evaluate(() => window.korvane.state.journal.some((l) => l.host === 'input' && l.answer === 'double 9'))),
      'the 9 typed for CIRCLE answered nothing');
  });

  test('every command button says what it does', async () => {
    const tip = (c) => page.$eval(`button.cmd[data-command="${c}"]`, (b) => b.title);
    assert.match(await tip('PIECHART'), /^PIECHART: runs pie_chart_command of samplecmds\.so/);
    assert.match(await tip('CIRCLE'), /^CIRCLE: a circle\. It asks for the centre; the radius\./);
    assert.match(await tip('LAYER'), /the layer of the entities made after it/);
    for (const c of await page.$$eval('button.cmd', (bs) => bs.map((b) => b.dataset.command)))
      assert.ok((await tip(c)).length > c.length + 10, c + ' has a tooltip');
  });
});

describe('the colour and layer of new entities', () => {
  let server, page;
  before(async () => {
    server = await startServer(all());
    page = await openPage(browser, server);
  });
  after(async () => { await page.close(); await server.stop(); });

  test('a sample command\'s colour is shown; the page sets both, and a saved session replays them', async () => {
    const shown = () => page.evaluate(() => [document.getElementById('color-number').textContent,
      document.getElementById('layer-input').value]);
    assert.deepEqual(await shown(), ['WHITE', '0']);
    await run(page, 'CMD');
    await waitPrompt(page, 'cross center');
    await type(page, '0,0');
    await waitPrompt(page, 'continue');
    await type(page, '');
    await waitIdle(page);
    await page.waitForFunction(() => document.getElementById('color-number').textContent === 'MAGENTA');

    await page.click('#color-swatch');
    await page.click('#palette button[data-color="1"]');
    await page.waitForFunction(() => document.getElementById('color-number').textContent === 'RED');
    await waitIdle(page);
    await page.click('#layer-input', { clickCount: 3 });
    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.korvane.state.session.settings.layer === 4);
    await waitIdle(page);
    await commandLine(page, 'CIRCLE 0,0 3');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => [...window.korvane.state.entities.values()].some((e) => e.type === 'circle'));
    await waitIdle(page);
    const circle = (await entities(page)).find((e) => e.type === 'circle');
    assert.equal(circle.color, 1);
    assert.equal(circle.layer, 4);
    await shot(page, 'pageloop-colour-layer');

    // The colour and the layer are commands of the record: the replay makes the same drawing.
    await page.$eval('#file-name', (i) => { i.value = 'colours'; });
    await page.click('#save');
    await page.waitForSelector('.sticky');
    const answers = fs.readFileSync(path.join(server.dir, 'colours.answers'), 'utf8');
    assert.match(answers, /^# COLOR\nstring 1\n# LAYER\ndouble 4\n# CIRCLE\n/m);
    const replay = answers.match(/^# replay: (.*)$/m)[1];
    assert.ok(replay.startsWith(fs.realpathSync(hostsim) + ' '), replay);
    const sh = spawnSync('sh', ['-c', replay], { cwd: server.dir, encoding: 'utf8' });
    assert.equal(sh.status, 0, sh.stderr);
    assert.equal(fs.readFileSync(path.join(server.dir, 'colours.replayed.json'), 'utf8'),
      fs.readFileSync(path.join(server.dir, 'colours.json'), 'utf8'));

    // The replay line stays, selectable, after the other notices have gone, until dismissed.
    assert.equal(await page.$eval('.sticky .text', (t) => t.textContent), replay);
    await sleep(5500);
    assert.equal(await page.$$eval('.sticky', (n) => n.length), 1);
    assert.equal(await page.$$eval('.notice', (n) => n.length), 0, 'the save\'s own notice has gone');
    assert.equal(await page.$eval('.sticky .text', (t) => getComputedStyle(t).userSelect), 'all');
    await shot(page, 'pageloop-replay-line');
    await page.click('.sticky .dismiss');
    assert.equal(await page.$$eval('.sticky', (n) => n.length), 0);
  });
});

describe('the view', () => {
  let server, page;
  before(async () => {
    server = await startServer(all());
    page = await openPage(browser, server);
    await commandLine(page, 'CIRCLE 0,0 10');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.korvane.state.entities.size === 1);
    await waitIdle(page);
    await commandLine(page, 'CIRCLE 100,50 10');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.korvane.state.entities.size === 2);
    await waitIdle(page);
    await page.click('#fit');
  });
  after(async () => { await page.close(); await server.stop(); });

  test('a smaller window keeps the middle and shows what was in view; a larger one the scale', async () => {
    const before = await viewMiddle(page);
    await page.setViewport({ width: 1200, height: 700 });
    await page.waitForFunction((w) => document.getElementById('drawing-box').getBoundingClientRect().width < w, {}, before.w);
    await sleep(100);
    const smaller = await viewMiddle(page);
    near(smaller.x, before.x, 'middle x');
    near(smaller.y, before.y, 'middle y');
    near(smaller.s, before.s * Math.min(smaller.w / before.w, smaller.h / before.h), 'scale');
    await page.setViewport({ width: 1400, height: 900 });
    await page.waitForFunction((w) => document.getElementById('drawing-box').getBoundingClientRect().width === w, {}, before.w);
    await sleep(100);
    const again = await viewMiddle(page);
    near(again.x, before.x, 'middle x');
    near(again.s, before.s, 'the scale the user chose');
  });

  test('a toolbar that opens keeps the middle of the drawing', async () => {
    const before = await viewMiddle(page);
    await run(page, 'UML_TOOLBAR');
    await waitIdle(page);
    await page.waitForSelector('#menus .menu');
    await sleep(100);
    const after = await viewMiddle(page);
    assert.ok(after.h < before.h, 'the toolbar takes room');
    near(after.x, before.x, 'middle x');
    near(after.y, before.y, 'middle y');
    await shot(page, 'pageloop-toolbar');
    await page.click('#menus .menu .close');
    await sleep(100);
    near((await viewMiddle(page)).s, before.s, 'the scale once the toolbar is closed');
  });

  test('zoom window shows the two corners\' rectangle without answering the request; zoom previous goes back', async () => {
    await page.click('#fit');
    await sleep(800);  // apart from the last change, so that it is a view of its own
    const fitted = await page.evaluate(() => ({ ...window.korvane.state.view }));
    await run(page, 'LINE');
    await waitPrompt(page, 'First point');
    await page.click('#zoom-window');
    const [ax, ay] = await screenOf(page, 90, 40);
    const [bx, by] = await screenOf(page, 110, 60);
    await page.mouse.click(ax, ay);
    await page.mouse.move(bx, by, { steps: 4 });
    await page.mouse.click(bx, by);
    await sleep(100);
    const m = await viewMiddle(page);
    near(m.x, 100, 'middle x');
    near(m.y, 50, 'middle y');
    near(m.s, Math.min(m.w, m.h) / 20, 'the rectangle fills the box');
    assert.equal((await page.evaluate(() => window.korvane.state.request.prompt)), 'First point:', 'the request still waits');
    await shot(page, 'pageloop-zoom-window');
    await page.click('#zoom-previous');
    const back = await page.evaluate(() => ({ ...window.korvane.state.view }));
    assert.deepEqual(back, fitted);
    await page.keyboard.press('Escape');
    await waitIdle(page);
  });

  test('at 640 × 480 the drawing takes the width, and the commands open over it', async () => {
    await page.setViewport({ width: 640, height: 480 });
    await sleep(200);
    const box = await page.$eval('#drawing-box', (b) => { const r = b.getBoundingClientRect(); return [r.width, r.height]; });
    assert.ok(box[0] >= 620, 'width ' + box[0]);
    assert.ok(box[1] >= 300, 'height ' + box[1]);
    assert.equal(await page.$eval('#commands', (n) => getComputedStyle(n).display), 'none');
    // Everything of the prompt and the command line is inside the window.
    for (const id of ['cancel-btn', 'command-input', 'layer-input', 'color-swatch', 'export', 'toggle-journal']) {
      const r = await page.$eval('#' + id, (e) => { const r = e.getBoundingClientRect(); return [r.right, r.bottom]; });
      assert.ok(r[0] <= 640 && r[1] <= 480, id + ' is in the window: ' + r);
    }
    await shot(page, 'pageloop-640x480');
    await page.click('#toggle-commands');
    await page.waitForSelector('button.cmd[data-command="CIRCLE"]', { visible: true });
    await shot(page, 'pageloop-640x480-commands');
    await page.click('button.cmd[data-command="CIRCLE"]');
    await waitPrompt(page, 'Centre point');
    assert.equal(await page.$eval('#commands', (n) => getComputedStyle(n).display), 'none', 'running closes the panel');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    await page.setViewport({ width: 1400, height: 900 });
  });
});

describe('screen drawing and zooms of a plug-in', () => {
  let server, page;
  before(async () => {
    server = await startServer(all());
    page = await openPage(browser, server);
  });
  after(async () => { await page.close(); await server.stop(); });

  test('HVLOGO\'s panel stays over the view until the view is drawn again', async () => {
    await run(page, 'HVLOGO');
    await waitIdle(page);
    await page.waitForFunction(() => document.querySelectorAll('#screen text').length === 4);
    const panel = await page.evaluate(() => {
      const box = document.getElementById('drawing-box').getBoundingClientRect();
      const r = document.querySelector('#screen rect').getBoundingClientRect();
      return { x: r.left - box.left, y: r.top - box.top, w: r.width, h: r.height,
        texts: [...document.querySelectorAll('#screen text')].map((t) => t.textContent) };
    });
    assert.deepEqual([panel.x, panel.y, panel.w, panel.h], [10, 10, 390, 110]);
    assert.equal(panel.texts[0], 'Korvane. CAD system for Linux OS.');
    await shot(page, 'pageloop-hvlogo');
    await page.click('#fit');  // an empty drawing: the view stays, and so does the panel
    const [x, y] = await screenOf(page, 0, 0);
    await page.mouse.move(x, y);
    await page.mouse.wheel({ deltaY: -200 });
    await page.waitForFunction(() => document.querySelectorAll('#screen > *').length === 0);
  });

  test('PULSEZOOM zooms the view while the prompt says what runs', async () => {
    await commandLine(page, 'CIRCLE 0,0 20');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.korvane.state.entities.size === 1);
    await waitIdle(page);
    await page.click('#fit');
    const s0 = await page.evaluate(() => window.korvane.state.view.s);
    await run(page, 'PULSEZOOM');
    await page.waitForFunction(() => document.getElementById('prompt').textContent.includes('view zoomed'));
    assert.equal(await page.$eval('#prompt', (p) => p.textContent), 'PULSEZOOM is running: view zoomed by 0.8');
    near(await page.evaluate(() => window.korvane.state.view.s), s0 * 0.8, 'the first zoom');
    await shot(page, 'pageloop-pulsezoom');
    // A second later, the next step.
    await page.waitForFunction((s) => window.korvane.state.view.s < s * 0.7, { timeout: 3000 }, s0);
    near(await page.evaluate(() => window.korvane.state.view.s), s0 * 0.64, 'the second zoom');
    // The whole command takes 16 s; the server ends it with the session.
  });
});

describe('a refused answer', () => {
  let server, page;
  before(async () => {
    server = await startServer(all());
    page = await openPage(browser, server);
  });
  after(async () => { await page.close(); await server.stop(); });

  const refusal = () => page.$eval('#refusal', (r) => r.textContent);
  const request = () => page.evaluate(() => window.korvane.state.request && window.korvane.state.request.prompt);

  test('is shown in the page\'s words, the input cleared and the request offered again', async () => {
    await run(page, 'BARCHART');
    await waitPrompt(page, 'Number of Bars');
    for (const [typed, words] of [
      ['99999999999', 'Not taken: "99999999999" is not a whole number from -2147483648 to 2147483647.'],
      ['abc', 'Not taken: that is no answer to this request (whole number).'],
    ]) {
      await type(page, typed);
      await page.waitForFunction((w) => document.getElementById('refusal').textContent === w, { timeout: 5000 }, words);
      assert.equal(await request(), 'Enter Number of Bars:');
      assert.ok(!(await page.$eval('#cancel-btn', (b) => b.disabled)), 'Cancel works');
    }
    assert.ok(!(await refusal()).includes('answers line'));
    await shot(page, 'pageloop-refused-number');
    await page.$eval('#input', (i) => { i.value = ''; });
    await type(page, '3');
    await waitPrompt(page, 'type of barchart');
    assert.equal(await refusal(), '', 'the next answer clears the refusal');
    await type(page, 'DIAGONAL');
    await page.waitForFunction(() => document.getElementById('refusal').textContent.includes('DIAGONAL'));
    assert.equal(await refusal(), 'Not taken: "DIAGONAL" is not offered here; it offers HORIZONTAL or VERTICAL.');
    assert.equal(await page.$eval('#input', (i) => i.value), '', 'the input is cleared');
    assert.equal(await request(), 'What type of barchart you want to create:');
    await page.waitForFunction(() => document.activeElement.id === 'input', { timeout: 5000 });
    await shot(page, 'pageloop-refused-keyword');
    // Escape cancels it as ever.
    await page.keyboard.press('Escape');
    await waitIdle(page);
    assert.equal(await refusal(), '');
  });

  test('an entity that is not in the drawing, then the right one', async () => {
    await commandLine(page, 'CIRCLE 5,5 2');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.korvane.state.entities.size === 1);
    await waitIdle(page);
    await run(page, 'OFFS');
    await waitPrompt(page, 'offsetable');
    await type(page, '99');
    await page.waitForFunction(() => document.getElementById('refusal').textContent !== '');
    assert.equal(await refusal(), 'Not taken: the drawing has no entity 99.');
    assert.equal(await request(), 'Select offsetable entity.');
    await type(page, 'last');
    await waitIdle(page);
    assert.equal((await entities(page)).length, 7, 'the circle and its six offsets');
  });
});

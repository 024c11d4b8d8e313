// Object snaps, ortho and selection windows in hostsim serve's page, driven by the mouse and
// the keyboard: a class diagram whose arrows end on the boxes' edges, saved and replayed byte
// for byte; the exact points an endpoint and a midpoint snap answer; windows that choose what
// lies inside or what they cross, and a click inside a filled shape.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  entities, hostsim, launchBrowser, openPage, plugin, screenOf, setView, shot, startServer, waitIdle, waitPrompt,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// Everything below drives the page as a user does: keys typed, the mouse moved and clicked.
function user(page) {
  const u = {
    // A command typed on the command line.
    async command(name) {
      await page.waitForSelector('#command-input:not(:disabled)');
      const seen = await page.evaluate(() => window.korvane.state.journal.length);
      await page.click('#command-input');
      await page.keyboard.type(name);
      await page.keyboard.press('Enter');
      await page.waitForFunction((c, seen) => window.korvane.state.journal.slice(seen).some((l) =>
        l.host === 'command' && l.name === c), {}, name, seen);
    },
    // An answer typed into the request's field.
    async type(text) {
      await page.focus('#input');
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
    },
    // The mouse to a drawing point, off it by (dx, dy) pixels.
    async hover(x, y, dx = 0, dy = 0) {
      const [sx, sy] = await screenOf(page, x, y);
      await page.mouse.move(sx + dx, sy + dy, { steps: 4 });
    },
    async click(x, y, dx = 0, dy = 0) {
      await u.hover(x, y, dx, dy);
      const seen = await page.evaluate(() => window.korvane.state.journal.length);
      await page.mouse.down();
      await page.mouse.up();
      return seen;
    },
    // A command of umlkit that asks for two points, both typed.
    async twoPoints(command, from, to) {
      await u.command(command);
      await waitPrompt(page, 'first point');
      await u.type(from);
      await waitPrompt(page, 'second point');
      await u.type(to);
      await waitIdle(page);
    },
    // A press at one drawing point, a drag to the other and the release.
    async drag(from, to) {
      await u.hover(...from);
      await page.mouse.down();
      await u.hover(...to);
      await page.mouse.up();
    },
  };
  return u;
}

// The snap marker under the cursor: its kind, its centre on the screen, and the tooltip.
async function marker(page) {
  return page.evaluate(() => {
    const m = document.querySelector('#cursor-aids .snap-marker');
    if (!m) return null;
    const b = m.getBoundingClientRect(), tip = document.getElementById('snap-tip');
    return { kind: m.dataset.kind, at: [b.left + b.width / 2, b.top + b.height / 2], tip: tip.hidden ? '' : tip.textContent };
  });
}

// Waits for the marker of that kind and checks that it sits on the drawing point.
async function expectMarker(page, kind, point) {
  await page.waitForFunction((k) => {
    const m = document.querySelector('#cursor-aids .snap-marker');
    return m && m.dataset.kind === k;
  }, { timeout: 5000 }, kind);
  const m = await marker(page);
  const [sx, sy] = await screenOf(page, ...point);
  assert.ok(Math.hypot(m.at[0] - sx, m.at[1] - sy) < 1.5, `the ${kind} marker at ${m.at}, the point at ${[sx, sy]}`);
  assert.equal(m.tip, { endpoint: 'Endpoint', midpoint: 'Midpoint', nearest: 'Nearest', perpendicular: 'Perpendicular' }[kind]);
}

const newEntities = async (page, before) => (await entities(page)).filter((e) => !before.has(e.id));
const ids = async (page) => new Set((await entities(page)).map((e) => e.id));
// A point as the answers file holds it.
const answerOf = (p) => 'point ' + p[0] + ',' + p[1];

// hostsim serve with umlkit and a page on it at the view (scale, tx, ty), for one describe():
// its fields are set once its before() has run.
function session(view) {
  const s = {};
  before(async () => {
    s.server = await startServer([plugin('umlkit')]);
    s.page = await openPage(browser, s.server);
    s.u = user(s.page);
    await setView(s.page, ...view);
  });
  after(async () => { await s.page.close(); await s.server.stop(); });
  return s;
}

async function saveSession(page, dir, name) {
  await page.click('#file-name', { clickCount: 3 });
  await page.keyboard.type(name);
  await page.waitForSelector('#save:not(:disabled)');
  await page.click('#save');
  // The page tells the replay line once the files are written, or why they were not.
  const told = await page.waitForFunction(() => [...document.querySelectorAll('.notice, .sticky')].map((n) => n.textContent)
    .find((t) => t.startsWith('Replay it with') || / error|cannot|not /i.test(t)));
  const text = await told.jsonValue();
  assert.match(text, /^Replay it with/);
  return fs.readFileSync(path.join(dir, name + '.answers'), 'utf8');
}

describe('a class diagram drawn with snaps', () => {
  const s = session([12, 40, 820]);

  // A box of the UML menu's boxed-text items: its lines typed, its corner clicked.
  async function box(corner, ...lines) {
    const { page, u } = s;
    await page.click(`.menu[data-title="UML"] .item[data-label="${lines.length > 1 ? 'BoxedMultilineText' : 'BoxedText'}"]`);
    for (const [i, line] of lines.entries()) {
      await waitPrompt(page, lines.length > 1 ? `Line ${i + 1} (empty to end)` : 'Text:');
      await u.type(line);
    }
    if (lines.length > 1) {
      await waitPrompt(page, `Line ${lines.length + 1} (empty to end)`);
      await u.type('');
    }
    await waitPrompt(page, 'Top-left corner');
    const before = await ids(page);
    await u.click(...corner);
    await waitIdle(page);
    const rect = (await newEntities(page, before)).find((e) => e.type === 'polyline');
    const xs = rect.points.map((p) => p[0]), ys = rect.points.map((p) => p[1]);
    return { left: Math.min(...xs), right: Math.max(...xs), bottom: Math.min(...ys), top: Math.max(...ys) };
  }

  // An arrow of umlkit between two points, each reached by hovering near it until the snap
  // of that kind shows; the points it answered.
  async function arrow(command, prompts, ends) {
    const { page, u } = s;
    await u.command(command);
    const answered = [];
    for (const [i, { near, kind, at, off }] of ends.entries()) {
      await waitPrompt(page, prompts[i]);
      await u.hover(...near, ...off);
      await expectMarker(page, kind, at);
      if (command === 'UML_INCHERITANCE' && i === 1) await shot(page, 'snaps-perpendicular');
      const seen = await u.click(...near, ...off);
      const line = await page.waitForFunction((seen) => {
        const l = window.korvane.state.journal.slice(seen).find((j) => j.fn && j.fn.startsWith('ads_get_point2D'));
        return l && l.ret;
      }, {}, seen);
      answered.push((await line.jsonValue()).slice(0, 2));
    }
    await waitIdle(page);
    return answered;
  }

  test('three boxes and four arrows ending on their edges, saved and replayed to the same drawing', async () => {
    const { page, u, server } = s;
    await u.command('UML_TOOLBAR');
    await waitIdle(page);
    await page.waitForSelector('.menu[data-title="UML"] .item[data-label="BoxedText"]');
    const a = await box([20, 60], 'Shape', '+area()');
    const b = await box([18, 30], 'Circle', '- r: double');
    const c = await box([52, 28], 'Square', '+side');

    // 1: from the middle of B's top edge up to A's bottom edge, square to it.
    const midB = [(b.left + b.right) / 2, b.top];
    const one = await arrow('UML_INCHERITANCE', ['BASE CLASS', 'DERIVED CLASS'], [
      { near: midB, off: [3, -2], kind: 'midpoint', at: midB },
      { near: [midB[0], a.bottom], off: [4, 3], kind: 'perpendicular', at: [midB[0], a.bottom] },
    ]);
    assert.deepEqual(one, [midB, [midB[0], a.bottom]]);

    // 2: nearest on: from A's right edge to C's top edge.
    await page.click('#snap-nearest');
    const two = await arrow('UML_ONE_TO_MANY_HAS', ['owner', 'linked'], [
      { near: [a.right, a.bottom + 3], off: [2, 0], kind: 'nearest', at: [a.right, a.bottom + 3] },
      { near: [c.left + 4, c.top], off: [0, -3], kind: 'nearest', at: [c.left + 4, c.top] },
    ]);
    assert.equal(two[0][0], a.right, 'on the right edge');
    assert.ok(two[0][1] > a.bottom && two[0][1] < a.top);
    assert.equal(two[1][1], c.top, 'on the top edge');
    assert.ok(two[1][0] > c.left && two[1][0] < c.right);
    await page.click('#snap-nearest');

    // 3: from the middle of C's left edge to B's right edge, square to it.
    const midC = [c.left, (c.bottom + c.top) / 2];
    const three = await arrow('UML_DIMFILL', ['first point', 'second point'], [
      { near: midC, off: [-2, 3], kind: 'midpoint', at: midC },
      { near: [b.right, midC[1]], off: [3, 2], kind: 'perpendicular', at: [b.right, midC[1]] },
    ]);
    assert.deepEqual(three, [midC, [b.right, midC[1]]]);

    // 4: from the middle of B's bottom edge to C's bottom right corner.
    const midBottom = [(b.left + b.right) / 2, b.bottom];
    const four = await arrow('UML_TARR4', ['first point', 'second point'], [
      { near: midBottom, off: [2, 2], kind: 'midpoint', at: midBottom },
      { near: [c.right, c.bottom], off: [3, 3], kind: 'endpoint', at: [c.right, c.bottom] },
    ]);
    assert.deepEqual(four, [midBottom, [c.right, c.bottom]]);
    await page.mouse.move(5, 5);
    await shot(page, 'snaps-class-diagram');

    // The last arrow taken back and put back, by the host commands typed.
    const drawn = await entities(page);
    await u.command('UNDO');
    await waitIdle(page);
    assert.equal((await entities(page)).length, drawn.length - 8, 'the thin arrow\'s eight lines are gone');
    await u.command('REDO');
    await waitIdle(page);
    assert.deepEqual(await entities(page), drawn, 'the arrow is back as it was');

    const answers = await saveSession(page, server.dir, 'snapped');
    for (const p of [...one, ...two, ...three, ...four]) assert.ok(answers.includes(answerOf(p) + '\n'), answerOf(p));
    const replay = answers.match(/^# replay: \/\S+\/hostsim (.*)$/m);
    assert.ok(replay, answers.slice(0, 400));
    const sh = spawnSync('/bin/sh', ['-c', 'exec "$0" ' + replay[1], hostsim], { cwd: server.dir, encoding: 'utf8' });
    assert.equal(sh.status, 0, sh.stderr);
    assert.equal(fs.readFileSync(path.join(server.dir, 'snapped.replayed.json'), 'utf8'),
      fs.readFileSync(path.join(server.dir, 'snapped.json'), 'utf8'));
  });
});

describe('exact snapped points', () => {
  const s = session([14, 60, 700]);

  test('an arrow\'s tip and the middle of its shaft are answered as the drawing holds them; ortho holds a point level', async () => {
    const { page, u, server } = s;
    // A slanted arrow, whose turned points are no round numbers.
    await u.twoPoints('UML_DIMNOFILL', '3.1,4.2', '37.3,21.9');
    const lines = (await entities(page)).filter((e) => e.type === 'line');
    assert.equal(lines.length, 4);
    const shaft = lines[0].points.map((p) => p.slice(0, 2));
    const tip = lines[2].points[1].slice(0, 2);
    const middle = [(shaft[0][0] + shaft[1][0]) / 2, (shaft[0][1] + shaft[1][1]) / 2];
    assert.ok(String(middle[0]).length > 8, 'the middle of the shaft is no round number: ' + middle);

    await u.command('LINE');
    await waitPrompt(page, 'First point');
    await u.hover(...tip, 4, -3);
    await expectMarker(page, 'endpoint', tip);
    await shot(page, 'snap-endpoint');
    await u.click(...tip, 4, -3);
    await waitPrompt(page, 'Next point');
    await u.hover(...middle, -3, 4);
    await expectMarker(page, 'midpoint', middle);
    // The rubber band follows the snapped point, not the cursor.
    await page.waitForFunction((m) => [...document.querySelectorAll('#preview line')].some((l) =>
      Number(l.getAttribute('x2')) === m[0] && Number(l.getAttribute('y2')) === m[1]), {}, middle);
    await shot(page, 'snap-midpoint');
    await u.click(...middle, -3, 4);

    // Ortho on, snaps off: the next point keeps the last one's y.
    await page.keyboard.press('F3');
    await page.keyboard.press('F8');
    await waitPrompt(page, 'Next point');
    await u.hover(middle[0] + 10, middle[1] + 2);
    assert.equal(await marker(page), null, 'no snap marker with the snaps off');
    await u.click(middle[0] + 10, middle[1] + 2);
    const ret = await page.waitForFunction(() => window.korvane.state.entities.size === 6 &&
      [...window.korvane.state.entities.values()].pop().points[1]);
    assert.equal((await ret.jsonValue())[1], middle[1], 'held level with the last point');
    await page.keyboard.press('F8');
    await page.keyboard.press('F3');
    await waitPrompt(page, 'Next point');
    await u.type('');
    await waitIdle(page);

    const answers = await saveSession(page, server.dir, 'exact');
    // LINE's points, the rubber band's drags between them.
    const line = answers.slice(answers.indexOf('# LINE\n')).split('\n').filter((l) => l.startsWith('point '));
    assert.deepEqual(line.slice(0, 2), [answerOf(tip), answerOf(middle)]);
  });
});

describe('selection by window', () => {
  const s = session([8, 40, 600]);

  async function line(from, to) {
    const { page, u } = s;
    await u.command('LINE');
    await waitPrompt(page, 'First point');
    await u.type(from.join(','));
    await waitPrompt(page, 'Next point');
    await u.type(to.join(','));
    await waitPrompt(page, 'Next point');
    await u.type('');
    await waitIdle(page);
  }

  // ERASE with the entities that choose() picks, n of them, then Enter: the ids erased.
  async function erase(choose, n) {
    const { page, u } = s;
    const before = await ids(page);
    await u.command('ERASE');
    await waitPrompt(page, 'Select entity to erase');
    const seen = await page.evaluate(() => window.korvane.state.journal.length);
    await choose();
    await page.waitForFunction((seen, n) => window.korvane.state.journal.slice(seen).filter((l) =>
      l.host === 'input' && l.answer.startsWith('entity ')).length === n && window.korvane.state.request, {}, seen, n);
    await u.type('');
    await waitIdle(page);
    const left = await ids(page);
    return [...before].filter((id) => !left.has(id));
  }

  test('left to right chooses what lies inside, right to left what the window crosses', async () => {
    const { page, u } = s;
    await line([10, 10], [20, 10]);
    await line([15, 15], [30, 15]);
    await line([12, 18], [22, 12]);
    await line([40, 40], [50, 50]);
    const [l1, l2, l3, l4] = [...await ids(page)];

    const inside = await erase(() => u.drag([5, 5], [25, 20]), 2);
    assert.deepEqual(inside.sort(), [l1, l3].sort(), 'the two lines wholly inside');

    await u.command('ERASE');
    await waitPrompt(page, 'Select entity to erase');
    await u.hover(25, 20);
    await page.mouse.down();
    await u.hover(5, 5);
    const drawn = await page.$eval('#cursor-aids .select-window', (r) => r.getAttribute('class'));
    assert.match(drawn, /crossing/, 'a right-to-left window is drawn as crossing');
    await shot(page, 'select-crossing');
    await page.mouse.up();
    await page.waitForSelector('#chosen path');
    await u.type('');
    await waitIdle(page);
    assert.deepEqual([...await ids(page)], [l4], 'the line across the window is erased too, the one outside stays');
  });

  test('a click inside a filled shape picks it: a solid, a wide polyline', async () => {
    const { page, u } = s;
    // A wide arrow: a trace for its shaft and a solid for its head, 18 long and 18 wide.
    await u.twoPoints('UML_WARR1', '60,10', '100,10');
    const head = (await entities(page)).find((e) => e.type === 'solid');
    // Inside the head, 6 units (48 pixels) from every line of the arrow.
    const erased = await erase(() => u.click(88, 10), 1);
    assert.deepEqual(erased, [head.id]);

    // A wide polyline, 4 wide: a click 1.5 (12 pixels) off its centre line is inside it.
    await u.command('PLINEVEC');
    for (const [prompt, answer] of [['Start width', '4'], ['End width', '4'], ['First point', '60,30'], ['Next point', '100,30'],
      ['Next point', '']]) {
      await waitPrompt(page, prompt);
      await u.type(answer);
    }
    await waitIdle(page);
    const band = (await entities(page)).find((e) => e.type === 'polyline');
    assert.deepEqual(await erase(() => u.click(80, 31.5), 1), [band.id]);
  });

  test('a request for one entity takes a window of one, opened by a click on nothing and closed by another', async () => {
    const { page, u } = s;
    for (const [text, at] of [['Old', '10,40'], ['Other', '10,50']]) {
      await u.command('TEXT');
      await waitPrompt(page, 'Text:');
      await u.type(text);
      await waitPrompt(page, 'Insertion point');
      await u.type(at);
      await waitIdle(page);
    }
    await u.command('TXTCHG');
    await waitPrompt(page, 'Select text to change');
    await u.drag([5, 35], [30, 55]);
    await page.waitForFunction(() => [...document.querySelectorAll('.notice')].some((n) =>
      n.textContent === 'The window holds 2 entities; this request takes one: click the one you mean.'));
    await u.click(5, 38);
    await u.hover(25, 45);
    assert.equal(await page.$$eval('#cursor-aids .select-window:not(.crossing)', (r) => r.length), 1, 'the window follows the cursor');
    await u.click(25, 45);
    await waitPrompt(page, 'New text');
    await u.type('New');
    await waitIdle(page);
    const texts = (await entities(page)).filter((e) => e.type === 'text').map((e) => e.text);
    assert.deepEqual(texts, ['New', 'Other']);
  });
});

// hostsim serve in a real browser: drawing by clicks under a rubber band, typed answers,
// cancel, the icon and tool menus, a saved session replayed in batch mode, a crashing plug-in,
// a second page, and the requests it refuses.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  clickAt, entities, hostsim, journalTexts, launchBrowser, moveTo, openPage, plugin, run, setView,
  shot, startServer, testPlugin, type, waitIdle, waitPrompt,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const all = () => [plugin('umlkit'), plugin('samplecmds'), plugin('libmenus')];

// Posts to the server's API as the page does: its status and its reply.
async function post(page, api, body) {
  return page.evaluate(async (api, body) => {
    const r = await fetch(api, { method: 'POST', body: JSON.stringify(body),
      headers: { 'X-Korvane-Token': new URLSearchParams(location.search).get('token'),
        'X-Korvane-Client': sessionStorage.getItem('korvane-client') } });
    return [r.status, await r.json()];
  }, api, body);
}

describe('drawing by hand', () => {
  let server, page;
  before(async () => {
    server = await startServer(all());
    page = await openPage(browser, server);
    await setView(page, 6, 100, 650);
  });
  after(async () => { await page.close(); await server.stop(); });

  test('an inheritance arrow by two clicks, its rubber band drawn between them', async () => {
    await run(page, 'UML_INCHERITANCE');
    await waitPrompt(page, 'BASE CLASS');
    await clickAt(page, 10, 10);
    await waitPrompt(page, 'DERIVED CLASS');
    await moveTo(page, 50, 40);
    await page.waitForFunction(() => document.querySelectorAll('#preview line').length >= 4);
    const preview = await page.$$eval('#preview line', (ls) => ls.map((l) => [l.getAttribute('x1'), l.getAttribute('y1')]));
    assert.ok(preview.some(([x, y]) => Number(x) === 10 && Number(y) === 10), 'the preview starts at the first point');
    await shot(page, 'inheritance-rubber-band');
    await clickAt(page, 60, 40);
    await waitIdle(page);
    const made = await entities(page);
    assert.equal(made.length, 4, 'a line and the three sides of the triangle');
    assert.ok(made.every((e) => e.type === 'line'));
    assert.equal(await page.$$eval('#preview > *', (els) => els.length), 0, 'the preview is gone');
    assert.equal(await page.$$eval('#entities > line', (els) => els.length), 4);
    await shot(page, 'inheritance-placed');
  });

  test('a chain of wide arrows in polyline mode, ended with Escape', async () => {
    await run(page, 'UML_POLYMODE_ON');
    await waitIdle(page);
    const before = (await entities(page)).length;
    await run(page, 'UML_WARR1');
    await waitPrompt(page, 'first point');
    await clickAt(page, 10, 60);
    await waitPrompt(page, 'second point');
    await moveTo(page, 60, 80);
    await page.waitForFunction(() => document.querySelectorAll('#preview polygon').length === 2);
    await shot(page, 'wide-arrow-rubber-band');
    await clickAt(page, 70, 80);
    // The next arrow starts where the first ended: its preview follows at once.
    await page.waitForFunction(() => window.korvane.state.request && window.korvane.state.request.base &&
      window.korvane.state.request.base[0] === 70);
    await moveTo(page, 110, 50);
    await page.waitForFunction(() => document.querySelectorAll('#preview polygon').length === 2);
    await shot(page, 'wide-arrow-chain-rubber-band');
    await clickAt(page, 120, 50);
    await waitPrompt(page, 'second point');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    const made = (await entities(page)).slice(before);
    assert.deepEqual(made.map((e) => e.type), ['trace', 'solid', 'trace', 'solid']);
    assert.deepEqual(made[2].points[0].slice(0, 2), [70, 80], 'the second arrow starts at the end of the first');
    const log = await journalTexts(page);
    assert.ok(log.some(([, t]) => t === 'Command aborted.'));
    await run(page, 'UML_POLYMODE_OFF');
    await waitIdle(page);
    await shot(page, 'wide-arrow-chain');
  });

  test('a pie chart from typed numbers', async () => {
    await run(page, 'PIECHART');
    await waitPrompt(page, 'radius');
    await type(page, '12');
    await waitPrompt(page, 'Number of pie segments');
    await type(page, '3');
    await waitPrompt(page, 'center point');
    await type(page, '150,30');
    for (const share of ['50', '30', '20']) {
      await page.waitForFunction(() => window.korvane.state.request && !window.korvane.state.request.answered &&
        window.korvane.state.request.fn === 'ads_get_double');
      await type(page, share);
    }
    await waitIdle(page);
    const pies = (await entities(page)).filter((e) => e.type === 'pie');
    assert.equal(pies.length, 3);
    assert.deepEqual(pies.map((p) => p.color), [1, 3, 5]);
    assert.equal(await page.$$eval('#entities > path', (els) => els.length), 3);
    await page.click('#fit');
    await shot(page, 'piechart');
  });

  test('Escape cancels a request as the host does', async () => {
    const before = (await entities(page)).length;
    await run(page, 'UML_ONE_TO_MANY_HAS');
    await waitPrompt(page, '');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    assert.equal((await entities(page)).length, before);
    const log = await journalTexts(page);
    assert.equal(log.at(-1)[1], 'Command aborted.');
    assert.ok(log.some(([kind, t]) => kind === 'request' && t.endsWith('→ cancelled')));
  });

  test('the icon menu shows uml.slb as slides and runs the arrow picked', async () => {
    await run(page, 'UML_ARROWSLIB');
    await page.waitForSelector('#icon-menu[open] #icon-grid button.icon img');
    const names = await page.$$eval('#icon-grid button.icon', (bs) => bs.map((b) => b.dataset.name));
    assert.deepEqual([...names].sort(), ['F', 'NF', 'T1', 'T2', 'T3', 'T4', 'W3', 'WA1', 'WA2', 'WA4']);
    await shot(page, 'icon-menu');
    const before = (await entities(page)).length;
    await page.click('#icon-grid button.icon[data-name="T2"]');
    await waitPrompt(page, 'first point');
    await clickAt(page, 20, 100);
    await waitPrompt(page, 'second point');
    await clickAt(page, 80, 110);
    await waitIdle(page);
    assert.equal((await entities(page)).length - before, 8, 'the thin arrow is eight lines');
  });

  test('tool menus: libmenus\' menu items run BLOCKLIB, umlkit\'s run its commands', async () => {
    await run(page, 'ELECTRIC');
    await waitIdle(page);
    await page.waitForSelector('.menu[data-title="ELEC"]');
    assert.equal(await page.$$eval('.menu[data-title="ELEC"] .item', (b) => b.length), 10);
    await page.click('.menu[data-title="ELEC"] .item[data-label="Diodes"]');
    // BLOCKLIB shows the library's blocks as pictures; a cancel ends it.
    await page.waitForSelector('#icon-menu[open] #icon-grid button.icon[data-name="ZENER_DIODE"] img');
    await page.click('#icon-cancel');
    await waitIdle(page);
    await page.waitForFunction(() => [...document.querySelectorAll('#log li')].some((li) =>
      li.textContent.includes('Diodes (BLOCKLIB ⏎ BROWSE ⏎ libs/elec/diode)')));
    fs.existsSync(path.join(server.dir, 'electric_libs.mnu')) || assert.fail('the menu file was written in the working directory');
    await run(page, 'UML_TOOLBAR');
    await waitIdle(page);
    await page.waitForSelector('.menu[data-title="UML"] .item[data-label="WideArrow_#_1"]');
    await page.click('.menu[data-title="UML"] .item[data-label="WideArrow_#_1"]');
    await waitPrompt(page, 'first point');
    await page.keyboard.press('Escape');
    await waitIdle(page);
    await shot(page, 'tool-menus');
  });

  test('a host warning is highlighted in the journal', async () => {
    // A selection set that a plug-in never frees is warned of when the session ends; here
    // the host's own warning of a menu file off the layout shows the same highlight.
    fs.writeFileSync(path.join(server.dir, 'maplibs.mnu'), '#TITLE MAPS\n*World BLOCKLIB\n');
    await run(page, 'MAPS');
    await waitIdle(page);
    await page.waitForSelector('#log li.warn');
    const warn = await page.$eval('#log li.warn', (li) => [li.textContent, getComputedStyle(li).backgroundColor]);
    assert.match(warn[0], /does not follow the format/);
    assert.notEqual(warn[1], 'rgba(0, 0, 0, 0)');
  });

  test('a saved session replays in batch mode to the same drawing', async () => {
    await page.$eval('#file-name', (i) => { i.value = 'hand'; });
    await page.click('#save');
    const answers = path.join(server.dir, 'hand.answers');
    const saved = () => ['hand.json', 'hand.answers', 'hand.jsonl'].every((f) => fs.existsSync(path.join(server.dir, f)));
    for (let i = 0; i < 50 && !saved(); i++) await new Promise((r) => setTimeout(r, 100));
    const text = fs.readFileSync(answers, 'utf8');
    const replay = text.match(/^# replay: \/\S+\/hostsim (.*)$/m);
    assert.ok(replay, text.slice(0, 400));
    assert.ok(text.includes('# replay: ' + fs.realpathSync(hostsim) + ' '), 'the replay names the hostsim that runs');
    assert.ok(fs.existsSync(path.join(server.dir, 'hand.jsonl')));
    // The replay line is a shell command line: its words as the shell takes them.
    const sh = spawnSync('sh', ['-c', 'exec "$0" ' + replay[1], hostsim], { cwd: server.dir, encoding: 'utf8' });
    assert.equal(sh.status, 0, sh.stderr);
    assert.equal(fs.readFileSync(path.join(server.dir, 'hand.replayed.json'), 'utf8'),
      fs.readFileSync(path.join(server.dir, 'hand.json'), 'utf8'));
    // Export writes the drawing files the batch options write.
    await page.select('#export-format', 'dxf');
    await page.click('#export');
    for (let i = 0; i < 50 && !fs.existsSync(path.join(server.dir, 'hand.dxf')); i++) await new Promise((r) => setTimeout(r, 100));
    assert.match(fs.readFileSync(path.join(server.dir, 'hand.dxf'), 'utf8'), /ENTITIES/);
  });

  test('a save whose drawing cannot be written leaves the earlier save as it was', async () => {
    const file = (f) => path.join(server.dir, f);
    fs.writeFileSync(file('kept.answers'), 'the earlier answers\n');
    fs.writeFileSync(file('kept.jsonl'), 'the earlier journal\n');
    fs.mkdirSync(file('kept.json'));
    const [status, reply] = await post(page, 'api/save', { name: 'kept', overwrite: true });
    assert.equal(status, 500);
    assert.match(reply.error, /^kept\.json /);
    assert.equal(fs.readFileSync(file('kept.answers'), 'utf8'), 'the earlier answers\n');
    assert.equal(fs.readFileSync(file('kept.jsonl'), 'utf8'), 'the earlier journal\n');
    assert.deepEqual(fs.readdirSync(server.dir).filter((f) => f.includes('kept')).sort(),
      ['kept.answers', 'kept.json', 'kept.jsonl'], 'no temporary file is left');
  });

  test('a menu item of a host command replays as MENU:LABEL; one that a later menu hides does not', async () => {
    fs.writeFileSync(path.join(server.dir, 'architectural_libs.mnu'), '\n\n\n\n#GEOMETRY 610 25 148 253\n' +
      '#TITLE SCRIPTS\n\n*Trace TRACE\n0.5\n1,1\n20,1\nNil\n*Listed BLOCKLIB\nBROWSE\nlibs/x\n');
    await run(page, 'ARCHIT');
    await waitIdle(page);
    const before = (await entities(page)).length;
    await page.click('.menu[data-title="SCRIPTS"] .item[data-label="Listed"]');
    await waitIdle(page);
    await page.click('.menu[data-title="SCRIPTS"] .item[data-label="Trace"]');
    await page.waitForFunction((n) => window.korvane.state.entities.size === n + 1, {}, before);
    await waitIdle(page);
    const [saved, save] = await post(page, 'api/save', { name: 'scripted' });
    assert.equal(saved, 200);
    assert.equal(save.unreplayed, undefined, 'every menu item replays');
    assert.match(save.replay, / MENU:Listed MENU:Trace$/);
    const text = fs.readFileSync(path.join(server.dir, 'scripted.answers'), 'utf8');
    assert.match(text, /^# MENU:Trace$/m);
    const replay = text.match(/^# replay: \/\S+\/hostsim (.*)$/m);
    const sh = spawnSync('sh', ['-c', 'exec "$0" ' + replay[1], hostsim], { cwd: server.dir, encoding: 'utf8' });
    assert.equal(sh.status, 0, sh.stderr);
    assert.equal(fs.readFileSync(path.join(server.dir, 'scripted.replayed.json'), 'utf8'),
      fs.readFileSync(path.join(server.dir, 'scripted.json'), 'utf8'));

    // A menu loaded later has another item Trace: MENU:Trace would run that one.
    fs.writeFileSync(path.join(server.dir, 'maplibs.mnu'), '\n\n\n\n#GEOMETRY 612 51 187 252\n' +
      '#TITLE OTHER\n\n*Trace TRACE\n0.1\n0,0\n5,0\nNil\n');
    await run(page, 'MAPS');
    await waitIdle(page);
    await page.click('.menu[data-title="SCRIPTS"] .item[data-label="Trace"]');
    await page.waitForFunction((n) => window.korvane.state.entities.size === n + 2, {}, before);
    await waitIdle(page);
    const left = 'menu item Trace changed the drawing by a host command script, which the replay leaves out ' +
      '(a menu loaded later has another item of that label)';
    const [saved2, save2] = await post(page, 'api/save', { name: 'hidden' });
    assert.equal(saved2, 200);
    assert.equal(save2.unreplayed, left);
    await page.waitForFunction((t) => [...document.querySelectorAll('.notice.warning')].some((n) =>
      n.textContent.includes(t)), {}, left);
    await shot(page, 'unreplayed-warning');
    assert.match(fs.readFileSync(path.join(server.dir, 'hidden.answers'), 'utf8'),
      /^# menu item Trace: .*it changed the drawing, and the replay leaves that out\)$/m);
    const [restarted, restart] = await post(page, 'api/restart', { restore: true });
    assert.equal(restarted, 200);
    assert.equal(restart.unreplayed, left);
    await page.waitForFunction(() => window.korvane.state.session.ready);
    await page.waitForFunction((t) => [...document.querySelectorAll('#log li.warn')].some((li) =>
      li.textContent.includes(t)), {}, left);
    await page.waitForFunction((n) => window.korvane.state.entities.size === n + 1, {}, before);
  });

  test('host commands are buttons beside the plug-ins\' commands, and their prompts are requests', async () => {
    await page.waitForSelector('.group.host button.cmd[data-command="LINE"]');
    const before = (await entities(page)).length;
    await page.click('.group.host button.cmd[data-command="BTEXT"]');
    await waitPrompt(page, 'Text:');
    await type(page, 'Shape');
    await waitPrompt(page, 'Top-left corner');
    await clickAt(page, 20, 60);
    await waitIdle(page);
    assert.equal((await entities(page)).length - before, 2, 'a text and its box');
    // Typed in the command field, in any case.
    await page.focus('#command-input');
    await page.keyboard.type('line');
    await page.keyboard.press('Enter');
    await waitPrompt(page, 'First point:');
    await clickAt(page, 20, 20);
    await waitPrompt(page, 'Next point:');
    await moveTo(page, 35, 25);
    await page.waitForFunction(() => document.querySelectorAll('#preview line').length === 1);
    await clickAt(page, 40, 20);
    await waitPrompt(page, 'Next point:');
    await page.click('#default-btn');
    await waitIdle(page);
    const made = await entities(page);
    assert.equal(made.length - before, 3);
    assert.deepEqual(made[made.length - 1].points.map((p) => p.slice(0, 2)), [[20, 20], [40, 20]]);
    await shot(page, 'host-commands');
  });
});

describe('a class diagram', () => {
  test('boxes by the UML menu\'s host commands and arrows between them, saved and replayed byte for byte', async () => {
    const server = await startServer([plugin('umlkit')]);
    const page = await openPage(browser, server);
    try {
      await setView(page, 10, 50, 550);
      await run(page, 'UML_TOOLBAR');
      await waitIdle(page);
      const item = (label) => page.click(`.menu[data-title="UML"] .item[data-label="${label}"]`);
      const box = async (corner, ...lines) => {
        await item(lines.length > 1 ? 'BoxedMultilineText' : 'BoxedText');
        for (const line of lines) {
          await waitPrompt(page, lines.length > 1 ? 'empty to end' : 'Text:');
          await type(page, line);
        }
        if (lines.length > 1) {
          await waitPrompt(page, 'empty to end');
          await type(page, '');
        }
        await waitPrompt(page, 'Top-left corner');
        await moveTo(page, corner[0] - 2, corner[1] - 2);
        await clickAt(page, ...corner);
        await waitIdle(page);
      };
      await box([20, 45], 'Shape', '+area()');
      await box([5, 20], 'Circle');
      await box([40, 20], 'Square', '+side');
      assert.equal((await entities(page)).length, 3 + 2 + 3, 'three boxes with their texts');
      const arrow = async (command, from, to) => {
        await run(page, command);
        await waitPrompt(page, command === 'UML_INCHERITANCE' ? 'BASE CLASS' : 'owner');
        await clickAt(page, ...from);
        await moveTo(page, to[0] + 3, to[1] + 3);
        await clickAt(page, ...to);
        await waitIdle(page);
      };
      await arrow('UML_INCHERITANCE', [26, 33.5], [11, 20]);
      await arrow('UML_ONE_TO_MANY_HAS', [35.6, 39], [45, 20]);
      await shot(page, 'class-diagram');
      const [saved, save] = await post(page, 'api/save', { name: 'diagram' });
      assert.equal(saved, 200);
      assert.equal(save.unreplayed, undefined);
      assert.match(save.replay, / UML_TOOLBAR MENU:BoxedMultilineText MENU:BoxedText MENU:BoxedMultilineText UML_INCHERITANCE UML_ONE_TO_MANY_HAS$/);
      const sh = spawnSync('sh', ['-c', save.replay], { cwd: server.dir, encoding: 'utf8' });
      assert.equal(sh.status, 0, sh.stderr);
      assert.equal(fs.readFileSync(path.join(server.dir, 'diagram.replayed.json'), 'utf8'),
        fs.readFileSync(path.join(server.dir, 'diagram.json'), 'utf8'));
    } finally {
      await page.close();
      await server.stop();
    }
  });
});

describe('a plug-in that crashes', () => {
  test('the page says how the process ended, and a restart brings the drawing back', async () => {
    const server = await startServer([plugin('umlkit'), testPlugin('serve_crash_plugin')]);
    const page = await openPage(browser, server);
    try {
      await run(page, 'DRAW_LINE');
      await waitIdle(page);
      await run(page, 'CRASH_ABORT');
      await page.waitForSelector('#banner:not([hidden]) #restart:not([hidden])');
      const text = await page.$eval('#banner-text', (b) => b.textContent);
      assert.match(text, /killed by signal 6 \(SIGABRT\) while CRASH_ABORT ran/);
      await shot(page, 'crash');
      await page.click('#restart');
      await page.waitForFunction(() => window.korvane.state.session.alive && window.korvane.state.session.ready &&
        document.getElementById('banner').hidden);
      await page.waitForFunction(() => window.korvane.state.entities.size === 1);
      await run(page, 'CRASH_EXIT');
      await page.waitForSelector('#banner:not([hidden]) #restart-empty:not([hidden])');
      assert.match(await page.$eval('#banner-text', (b) => b.textContent), /exited with status 7/);
      await page.click('#restart-empty');
      await page.waitForFunction(() => window.korvane.state.session.ready && document.getElementById('banner').hidden);
      assert.equal((await entities(page)).length, 0);
      await run(page, 'UML_INCHERITANCE');
      await waitPrompt(page, 'BASE CLASS');
      await page.keyboard.press('Escape');
      await waitIdle(page);
    } finally {
      await page.close();
      await server.stop();
    }
  });
});

describe('pages and requests', () => {
  test('a second page watches; closing the first cancels its request; the server stays up', async () => {
    const server = await startServer([plugin('umlkit')]);
    const first = await openPage(browser, server);
    const second = await openPage(browser, server);
    try {
      await second.waitForSelector('#banner:not([hidden]) #take-control:not([hidden])');
      assert.match(await second.$eval('#banner-text', (b) => b.textContent), /in use in another page/);
      assert.ok(await second.$eval('button.cmd[data-command="UML_WARR1"]', (b) => b.disabled));
      await run(first, 'UML_WARR1');
      await waitPrompt(second, 'first point');  // the watcher sees the request too
      await shot(second, 'watching');
      await first.close();
      await second.waitForFunction(() => !window.korvane.state.session.running);
      const log = await journalTexts(second);
      assert.ok(log.some(([, t]) => t === 'Command aborted.'), 'the waiting request was cancelled');
      await second.click('#take-control');
      await second.waitForFunction(() => window.korvane.state.controls);
      await run(second, 'UML_WARR1');
      await waitPrompt(second, 'first point');
      await second.keyboard.press('Escape');
      await waitIdle(second);
    } finally {
      await second.close();
      await server.stop();
    }
  });

  test('requests without the token, with a wrong one, from another origin or host are refused', async () => {
    const server = await startServer([plugin('umlkit')]);
    try {
      const base = server.origin;
      const t = server.token;
      const status = async (url, init = {}) => (await fetch(url, init)).status;
      assert.equal(await status(base + '/'), 403);
      assert.equal(await status(base + '/?token=' + t.replace(/^./, t[0] === 'a' ? 'b' : 'a')), 403);
      assert.equal(await status(base + '/?token=' + t.slice(0, 10)), 403);
      assert.equal(await status(base + '/events?client=x'), 403);
      assert.equal(await status(base + '/api/run', { method: 'POST', body: '{"command":"UML_WARR1"}' }), 403);
      assert.equal(await status(base + '/?token=' + t), 200);
      assert.equal(await status(base + '/?token=' + t, { headers: { Origin: 'http://evil.example' } }), 403);
      assert.equal(await status(base + '/api/run', { method: 'POST', body: '{}',
        headers: { 'X-Korvane-Token': t, Origin: 'http://127.0.0.1:1' } }), 403);
      // DNS rebinding: a name of another site that resolves to this machine.
      const http = await import('node:http');
      const rebound = await new Promise((resolve) => {
        http.get(base + '/?token=' + t, { headers: { Host: 'attacker.example:' + new URL(base).port } },
          (res) => { res.resume(); resolve(res.statusCode); });
      });
      assert.equal(rebound, 403);
      // A page of another origin in the same browser cannot read or drive it.
      const page = await browser.newPage();
      await page.goto('data:text/html,<p>another page</p>');
      const outcome = await page.evaluate(async (url) => {
        try { const r = await fetch(url, { method: 'POST', body: '{}' }); return 'status ' + r.status; } catch (e) { return 'blocked'; }
      }, base + '/api/run?token=' + t);
      assert.ok(outcome === 'blocked' || outcome === 'status 403', outcome);
      await page.close();
      // Files are written only under plain names in the working directory.
      const page2 = await openPage(browser, server);
      const [reply] = await post(page2, 'api/save', { name: '../escape' });
      assert.equal(reply, 400);
      assert.ok(!fs.existsSync(path.join(server.dir, '../escape.answers')));
      await page2.close();
    } finally {
      await server.stop();
    }
  });
});

describe('a session opened from a drawing', () => {
  let server, page;
  before(async () => {
    server = await startServer(all());
    page = await openPage(browser, server);
  });
  after(async () => { await page.close(); await server.stop(); });

  // A block (a resistor-like symbol with a circle, a half arc and a text) inserted twice, and a
  // circle, an arc and a tapering wide polyline of the drawing's own.
  const drawing = {
    blocks: { R: { base: [0, 0, 0], entities: [
      { type: 'line', points: [[0, 0, 0], [10, 0, 0]], color: 1 },
      { type: 'circle', points: [[5, 0, 0]], color: 5, radius: 2 },
      { type: 'arc', points: [[5, 0, 0]], color: 3, radius: 4, start: 0, end: Math.PI },
      { type: 'text', points: [[0, 5, 0]], color: 7, text: 'R1', height: 2 },
    ] } },
    entities: [
      { type: 'insert', points: [[0, 0, 0]], block: 'R', scale: 1, angle: 0 },
      { type: 'insert', points: [[30, 0, 0]], block: 'R', scale: 2, angle: Math.PI / 2 },
      { type: 'circle', points: [[60, 10, 0]], color: 1, radius: 8 },
      { type: 'arc', points: [[60, 10, 0]], color: 5, radius: 12, start: 0, end: Math.PI / 2 },
      { type: 'polyline', points: [[0, 30, 0], [40, 30, 0], [40, 45, 0]], color: 3, width: 2, end_width: 0.5, closed: false },
    ],
  };

  test('a damaged drawing is refused with its line, and the session stays as it was', async () => {
    fs.writeFileSync(path.join(server.dir, 'bad.dxf'), '  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nx\n');
    await page.$eval('#file-name', (i) => { i.value = 'bad.dxf'; });
    const [status, reply] = await post(page, 'api/open', { name: 'bad.dxf' });
    assert.equal(status, 400);
    assert.match(reply.error, /cannot open bad\.dxf: line 8: group 10 wants a number/);
    assert.equal((await entities(page)).length, 0);
  });

  test('Open draws every kind and the inserts of a block, and the saved session replays from it', async () => {
    fs.writeFileSync(path.join(server.dir, 'symbols.json'), JSON.stringify(drawing));
    await page.$eval('#file-name', (i) => { i.value = 'symbols.json'; });
    await page.click('#open');
    await page.waitForFunction(() => window.korvane.state.entities.size === 5 && window.korvane.state.session.ready);
    const made = await entities(page);
    assert.deepEqual(made.map((e) => e.id), [1, 2, 3, 4, 5], 'numbered from 1 in file order');
    // Each insert is one element of what its block draws, the second turned a quarter.
    const groups = await page.$$eval('#entities > g[data-block="R"]', (gs) => gs.map((g) => [...g.children].map((c) => c.localName)));
    assert.deepEqual(groups, [['line', 'circle', 'polyline', 'text'], ['line', 'circle', 'polyline', 'text']]);
    const turned = await page.$eval('#entities > g[data-block="R"]:nth-of-type(2) > line', (l) =>
      [l.getAttribute('x1'), l.getAttribute('y1'), l.getAttribute('x2'), l.getAttribute('y2')].map((v) => Math.round(Number(v) * 1e6) / 1e6));
    assert.deepEqual(turned, [30, 0, 30, 20]);
    assert.equal(await page.$$eval('#entities > circle', (cs) => cs.length), 1);
    assert.equal(await page.$$eval('#entities > path', (ps) => ps.length), 1, 'the wide polyline, filled');
    await page.click('#fit');
    await shot(page, 'opened-drawing');
    // The session starts from the drawing: its replay opens it first.
    const [status, reply] = await post(page, 'api/save', { name: 'opened' });
    assert.equal(status, 200, JSON.stringify(reply));
    assert.match(reply.replay, /--open symbols\.json/);
    const replay = fs.readFileSync(path.join(server.dir, 'opened.answers'), 'utf8').match(/^# replay: \/\S+\/hostsim (.*)$/m);
    const again = spawnSync('sh', ['-c', 'exec "$0" ' + replay[1], hostsim], { cwd: server.dir, encoding: 'utf8' });
    assert.equal(again.status, 0, again.stderr);
    assert.equal(fs.readFileSync(path.join(server.dir, 'opened.replayed.json'), 'utf8'),
      fs.readFileSync(path.join(server.dir, 'opened.json'), 'utf8'));
  });
});

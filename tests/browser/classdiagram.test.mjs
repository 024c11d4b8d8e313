// A UML class diagram drawn by hand in hostsim serve: a class box from the block library
// umlboxes, picked by its picture, two boxes of BMTEXT from the UML tool menu, and two
// inheritance arrows from them to the first. Its screenshot (class-diagram-umlboxes.png) is
// docs/class-diagram.png.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  clickAt, entities, launchBrowser, moveTo, openPage, plugin, run, setView, shot, startServer, type,
  waitIdle, waitPrompt,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

describe('a class diagram', () => {
  let server, page;
  before(async () => {
    server = await startServer([plugin('umlkit'), plugin('samplecmds'), plugin('libmenus')]);
    page = await openPage(browser, server);
    await setView(page, 6, 250, 40 + 6 * 110);
  });
  after(async () => { await page.close(); await server.stop(); });

  // A box of BMTEXT from the UML tool menu: its lines, then its top left corner.
  async function boxedLines(lines, x, y) {
    await page.click('.menu[data-title="UML"] .item[data-label="BoxedMultilineText"]');
    // Each prompt names its line, so that a wait never takes the prompt just answered.
    for (const [i, line] of lines.entries()) {
      await waitPrompt(page, `Line ${i + 1} (empty to end)`);
      await type(page, line);
    }
    await waitPrompt(page, `Line ${lines.length + 1} (empty to end)`);
    await type(page, '');
    await waitPrompt(page, 'Top-left corner');
    await clickAt(page, x, y);
    await waitIdle(page);
  }

  async function inheritance(base, derived) {
    await run(page, 'UML_INCHERITANCE');
    await waitPrompt(page, 'BASE CLASS');
    await clickAt(page, ...base);
    await waitPrompt(page, 'DERIVED CLASS');
    await clickAt(page, ...derived);
    await waitIdle(page);
  }

  test('one box from umlboxes, two of BMTEXT and two arrows between them', async () => {
    await run(page, 'UML_BOXESLIB');
    // The picker draws every block of umlboxes.
    await page.waitForSelector('#icon-menu[open] #icon-grid button.icon img');
    const names = await page.$$eval('#icon-grid button.icon', (bs) => bs.map((b) => b.dataset.name));
    for (const name of ['CLASS', 'CLASS_ATTRIBUTES', 'CLASS_ATTRIBUTES_OPERATIONS', 'ABSTRACT_CLASS', 'INTERFACE',
      'NOTE', 'PACKAGE', 'ACTOR'])
      assert.ok(names.includes(name), name + ' is offered');
    assert.equal(await page.$$eval('#icon-grid button.icon img', (imgs) => imgs.length), names.length,
      'every block has its picture');
    await shot(page, 'block-picker');
    await page.click('#icon-grid button.icon[data-name="ABSTRACT_CLASS"]');
    await waitPrompt(page, 'Insertion point');
    // The block follows the cursor: its box and its texts are drawn in the preview.
    await moveTo(page, -20, 80);
    await page.waitForFunction(() => [...document.querySelectorAll('#preview text')].some((t) =>
      t.textContent === 'AbstractClass'));
    await shot(page, 'block-rubber-band');
    await clickAt(page, 0, 100);
    await waitPrompt(page, 'Scale');
    await type(page, '');
    await waitPrompt(page, 'Rotation');
    await type(page, '');
    await waitIdle(page);
    const [box] = await entities(page);
    assert.equal(box.type, 'insert');
    assert.equal(box.block, 'ABSTRACT_CLASS');
    assert.deepEqual(box.points[0].slice(0, 2), [0, 100]);
    assert.equal(await page.$$eval('#entities text', (ts) => ts.filter((t) => t.textContent === 'AbstractClass').length), 1,
      'the block is drawn with its texts');

    await run(page, 'UML_TOOLBAR');
    await waitIdle(page);
    await page.waitForSelector('.menu[data-title="UML"] .item[data-label="BoxedMultilineText"]');
    // Each arrow from the base class's bottom edge down to a derived box's top edge, where the
    // triangle's base lies.
    await boxedLines(['Circle', '- radius: double', '+ area(): double'], -14, 30);
    await boxedLines(['Square', '- side: double', '+ area(): double'], 24, 30);
    await inheritance([5, 56], [5, 30]);
    await inheritance([35, 56], [35, 30]);

    const all = await entities(page);
    const texts = all.filter((e) => e.type === 'text').map((e) => e.text);
    for (const t of ['Circle', '+ area(): double', 'Square', '- side: double'])
      assert.ok(texts.includes(t), t + ' is drawn');
    assert.equal(all.filter((e) => e.type === 'insert').length, 1);
    await page.click('#fit');
    await shot(page, 'class-diagram-umlboxes');
  });
});

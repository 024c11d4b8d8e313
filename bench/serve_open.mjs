// The browser host on a long session: how long a page takes to open, and the server's memory
// as pages open one after another. The session is made through the HTTP API, as a page drives
// it (tests/browser/driver.mjs): COMMANDS thin arrows of umlkit, each with one or two rubber-band
// moves, which gives real journal lines and entities of a session drawn by hand (1,000 commands:
// 8,000 entities and about 97,000 journal lines). Then OPENINGS pages open it in headless
// Chromium, one at a time; each is timed from its navigation to the drawing and the journal
// shown (the page's own mark, on performance.now()), and the server's resident memory is read
// after each. Last, a page draws the preview of a wide arrow over that session, MOVES moves.
//   node bench/serve_open.mjs [COMMANDS [OPENINGS [MOVES]]]     (KORVANE_BUILD: the build, default build/)
import { launchBrowser, openPage, plugin, setView, startServer } from '../tests/browser/harness.mjs';
import { Driver } from '../tests/browser/driver.mjs';
import { measurePreview, rssKiB, stats } from './serve_common.mjs';

const commands = Number(process.argv[2] || 1000);
const openings = Number(process.argv[3] || 20);
const moves = Number(process.argv[4] || 300);

const server = await startServer([plugin('umlkit')]);
const browser = await launchBrowser();
try {
  const driver = new Driver(server);
  await driver.connect();
  const made = Date.now();
  await driver.arrows(commands);
  const madeS = (Date.now() - made) / 1000;
  await driver.close();
  const session = await (await fetch(`${server.origin}/api/stats?token=${server.token}`)).json();
  console.log(`serve open: a session of ${commands} commands made through the API in ${madeS.toFixed(1)} s: ` +
    `${session.entities} entities, ${session.journal} journal lines`);
  const rssBefore = rssKiB(server.child.pid);

  const times = [], rss = [], phases = { snapshot: [], applied: [] };
  for (let i = 0; i < openings; i++) {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction((n) => window.korvane && window.korvane.opened !== undefined &&
      window.korvane.state.entities.size === n, { polling: 20, timeout: 120000 }, session.entities);
    const [opened, steps] = await page.evaluate(() => [window.korvane.opened, window.korvane.openSteps]);
    times.push(opened);
    for (const k of ['snapshot', 'applied']) phases[k].push(steps[k]);
    const shown = await page.evaluate(() => [document.querySelectorAll('#entities > *').length,
      document.querySelectorAll('#log li').length]);
    if (shown[0] !== session.entities) throw new Error(`the page shows ${shown[0]} of ${session.entities} entities`);
    await page.close();
    rss.push(rssKiB(server.child.pid));
    if (i === 0) console.log(`serve open: the first page has ${shown[0]} entities and ${shown[1]} journal rows in its DOM`);
  }
  const t = stats(times);
  console.log(`serve open: ${openings} openings of ${session.entities} entities, ${session.journal} journal lines: ` +
    `median ${t.median.toFixed(0)} ms, slowest ${t.max.toFixed(0)} ms (target: under 1000 ms: ${t.max < 1000 ? 'met' : 'missed'})`);
  console.log(`serve open: medians: the snapshot came and was parsed at ${stats(phases.snapshot).median.toFixed(0)} ms, ` +
    `was applied at ${stats(phases.applied).median.toFixed(0)} ms, and the frame after it painted at ${t.median.toFixed(0)} ms`);
  const mib = (k) => (k / 1024).toFixed(1);
  const growth = rss[rss.length - 1] - rss[0];
  console.log(`serve open: server memory ${mib(rssBefore)} MiB before the pages, ${mib(rss[0])} MiB after the first, ` +
    `${mib(rss[rss.length - 1])} MiB after ${openings}: ${mib(growth)} MiB more from the first to the last ` +
    `(target: not growing with the openings, under 16 MiB: ${growth < 16 * 1024 ? 'met' : 'missed'})`);
  console.log(`serve open: server memory after each opening, MiB: ${rss.map(mib).join(' ')}`);

  // The page that was closed last may still hold control until the server notices it is gone.
  const page = await openPage(browser, server);
  await page.waitForFunction(async () => {
    if (window.korvane.state.controls) return true;
    await fetch('api/control', { method: 'POST', headers: { 'X-Korvane-Token': new URLSearchParams(location.search).get('token'),
      'X-Korvane-Client': sessionStorage.getItem('korvane-client') } });
    return false;
  }, { polling: 250, timeout: 10000 });
  await setView(page, 3, 60, 700);
  await measurePreview(page, server, 'UML_WARR1', 'first point',
    `wide arrow over the session of ${commands} commands`, moves);
} finally {
  await browser.close();
  await server.stop();
}

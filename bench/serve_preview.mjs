// The browser host's preview latency: a pointer move over the drawing while a rubber-band
// request waits, to the preview drawn. Server side, from the move's request arriving to the
// preview's event being written to the page (the server's own clock); in the page, from the
// pointer event to the SVG updated (performance.now()). For umlkit's inheritance and wide
// arrows, on an empty drawing and on one of 10,000 entities.
//   node bench/serve_preview.mjs [MOVES]        (KORVANE_BUILD: the build, default build/)
import path from 'node:path';
import { clickAt, launchBrowser, openPage, plugin, run, setView, screenOf, startServer, waitIdle, waitPrompt }
  from '../tests/browser/harness.mjs';

const moves = Number(process.argv[2] || 300);
const build = process.env.KORVANE_BUILD || path.resolve(import.meta.dirname, '../build');
const many = path.join(build, 'bench/plugins/bench_many_plugin.so');

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, median: q(0.5), p95: q(0.95) };
}

async function measure(page, server, command, firstPrompt, label) {
  await run(page, command);
  await waitPrompt(page, firstPrompt);
  await clickAt(page, 20, 20);
  await page.waitForFunction(() => window.korvane.state.request && window.korvane.state.request.rubber_band);
  await fetch(server.origin + '/api/stats/reset?token=' + server.token, { method: 'POST' });
  await page.evaluate(() => { window.korvane.previewTimes.length = 0; });
  for (let i = 0; i < moves; i++) {
    // One synthetic pointer move, then wait for its preview: no move is coalesced away.
    const [sx, sy] = await screenOf(page, 60 + 40 * Math.cos(i / 10), 50 + 30 * Math.sin(i / 10));
    await page.mouse.move(sx, sy);
    await page.waitForFunction((n) => window.korvane.previewTimes.length >= n, {}, i + 1);
  }
  const pageTimes = await page.evaluate(() => window.korvane.previewTimes.slice());
  const serverTimes = (await (await fetch(server.origin + '/api/stats?token=' + server.token)).json()).server_ms;
  await page.keyboard.press('Escape');
  await waitIdle(page);
  const sv = stats(serverTimes), pg = stats(pageTimes);
  const within = pg.p95 <= 16 ? 'met' : 'missed';
  console.log(`serve preview: ${label}: ${moves} moves; server median ${sv.median.toFixed(2)} ms, ` +
    `p95 ${sv.p95.toFixed(2)} ms; page median ${pg.median.toFixed(2)} ms, p95 ${pg.p95.toFixed(2)} ms ` +
    `(target: drawn within 16 ms: ${within})`);
}

const browser = await launchBrowser();
const server = await startServer([plugin('umlkit'), many]);
try {
  const page = await openPage(browser, server);
  await setView(page, 3, 60, 700);
  await measure(page, server, 'UML_INCHERITANCE', 'BASE CLASS', 'inheritance arrow, empty drawing');
  await measure(page, server, 'UML_WARR1', 'first point', 'wide arrow, empty drawing');
  await run(page, 'MANY_LINES');
  await waitIdle(page);
  await page.waitForFunction(() => window.korvane.state.entities.size >= 10000, { timeout: 60000 });
  await measure(page, server, 'UML_INCHERITANCE', 'BASE CLASS', 'inheritance arrow, 10,000 entities');
  await measure(page, server, 'UML_WARR1', 'first point', 'wide arrow, 10,000 entities');
} finally {
  await server.stop();
  await browser.close();
}

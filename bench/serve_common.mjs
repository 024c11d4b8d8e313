// What the benchmarks of hostsim serve share: the server's memory, and the preview's latency as
// a page sees it.
import fs from 'node:fs';
import { clickAt, run, screenOf, waitIdle, waitPrompt } from '../tests/browser/harness.mjs';

// The resident memory of a process, in KiB (Linux).
export function rssKiB(pid) {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
  return m ? Number(m[1]) : NaN;
}

export function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { n: s.length, median: q(0.5), p95: q(0.95), max: s[s.length - 1] };
}

// The preview's latency for one rubber-band command: its first point given by a click, then
// `moves` synthetic pointer moves, one at a time, each waited for until its preview is drawn (so
// that no move is coalesced away). Prints the server's and the page's median and p95.
export async function measurePreview(page, server, command, firstPrompt, label, moves) {
  await run(page, command);
  await waitPrompt(page, firstPrompt);
  await clickAt(page, 20, 20);
  await page.waitForFunction(() => window.korvane.state.request && window.korvane.state.request.rubber_band);
  await fetch(server.origin + '/api/stats/reset?token=' + server.token, { method: 'POST' });
  await page.evaluate(() => { window.korvane.previewTimes.length = 0; });
  for (let i = 0; i < moves; i++) {
    const [sx, sy] = await screenOf(page, 60 + 40 * Math.cos(i / 10), 50 + 30 * Math.sin(i / 10));
    await page.mouse.move(sx, sy);
    await page.waitForFunction((n) => window.korvane.previewTimes.length >= n, {}, i + 1);
  }
  const pageTimes = await page.evaluate(() => window.korvane.previewTimes.slice());
  const serverTimes = (await (await fetch(server.origin + '/api/stats?token=' + server.token)).json()).server_ms;
  await page.keyboard.press('Escape');
  await waitIdle(page);
  const sv = stats(serverTimes), pg = stats(pageTimes);
  const within = pg.median <= 16 && pg.p95 <= 25 ? 'met' : 'missed';
  console.log(`serve preview: ${label}: ${moves} moves; server median ${sv.median.toFixed(2)} ms, ` +
    `p95 ${sv.p95.toFixed(2)} ms; page median ${pg.median.toFixed(2)} ms, p95 ${pg.p95.toFixed(2)} ms ` +
    `(target: median within 16 ms, p95 within 25 ms: ${within})`);
}

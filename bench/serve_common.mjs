// What the benchmarks of hostsim serve share: a driver of a session through its HTTP API, the
// server's memory, and the preview's latency as a page sees it.
import fs from 'node:fs';
import { clickAt, run, screenOf, waitIdle, waitPrompt } from '../tests/browser/harness.mjs';

// Drives a session through its HTTP API as a page would, without a browser: it reads the event
// stream, runs commands and answers their requests. It makes a long session quickly.
export class Driver {
  constructor(server, client = 'driver-' + process.pid) {
    this.server = server;
    this.client = client;
    this.queue = [];
    this.wake = null;
  }

  // Connects its event stream; resolves with the snapshot, once the session is ready.
  async connect() {
    const { origin, token } = this.server;
    this.abort = new AbortController();
    const res = await fetch(`${origin}/events?token=${token}&client=${this.client}`, { signal: this.abort.signal });
    if (!res.ok) throw new Error('the event stream was refused: ' + res.status);
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buffer = '';
    this.reading = (async () => {
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const chunk = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            if (!chunk.startsWith('data: ')) continue;
            this.queue.push(JSON.parse(chunk.slice(6)));
            if (this.wake) { this.wake(); this.wake = null; }
          }
        }
      } catch (e) {
        if (e.name !== 'AbortError') throw e;
      }
    })();
    const snapshot = await this.next((e) => e.t === 'snapshot');
    if (!(snapshot.state.ready && !snapshot.state.running)) await this.idle();
    return snapshot;
  }

  // Ends its event stream: the session has nobody at the controls until a page comes.
  async close() {
    this.abort.abort();
    await this.reading;
  }

  // The next event that matches, skipping the others; fails after the timeout.
  async next(match, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      while (this.queue.length) {
        const e = this.queue.shift();
        if (e.t === 'reject') throw new Error('an answer was refused: ' + e.problem);
        if (match(e)) return e;
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Error('no such event came in time');
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.wake = () => { clearTimeout(timer); resolve(); };
      });
    }
  }

  idle() { return this.next((e) => e.t === 'state' && e.state.ready && !e.state.running); }

  async post(api, body) {
    const { origin, token } = this.server;
    const res = await fetch(`${origin}/${api}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Korvane-Token': token, 'X-Korvane-Client': this.client },
      body: JSON.stringify(body),
    });
    const reply = await res.json();
    if (!reply.ok) throw new Error(`${api} ${JSON.stringify(body)}: ${reply.error}`);
    return reply;
  }

  // Runs a command and answers its requests in turn; an answer {drag: [x, y]} is a pointer move
  // of a rubber band, sent once the request waits and followed by its preview.
  async command(name, answers) {
    await this.post('api/run', { command: name });
    let move = 0, asked = false;
    for (const a of answers) {
      if (!asked) await this.next((e) => e.t === 'request');
      asked = true;
      if (a.drag) {
        await this.post('api/move', { x: a.drag[0], y: a.drag[1], move: ++move });
        await this.next((e) => e.t === 'preview');
      } else {
        await this.post('api/answer', { line: a });
        asked = false;
      }
    }
    await this.idle();
  }

  // The thin arrows of umlkit in rows, one or two pointer moves of the rubber band each: eight
  // entities and about a hundred journal lines a command, as a user drawing by hand makes them.
  async arrows(count, onProgress) {
    for (let i = 0; i < count; i++) {
      const x = (i % 40) * 30, y = Math.floor(i / 40) * 20;
      const drags = [{ drag: [x + 8, y + 2] }];
      if (i % 2) drags.push({ drag: [x + 14, y + 4] });
      await this.command('UML_TARR2', [`point ${x},${y}`, ...drags, `point ${x + 20},${y + 5}`]);
      if (onProgress) onProgress(i + 1);
    }
  }
}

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

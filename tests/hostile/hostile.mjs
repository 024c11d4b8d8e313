// The controlling page of hostsim serve under hostile neighbours on this machine: it starts
// the server, opens the page's event stream, and while HOSTILE connections (slow headers,
// event streams that are never read or read slowly, request lines and bodies without end)
// run for SECONDS, it times the page's requests and reads the server's memory from /proc.
// Every connection goes to the loopback address only; the counts and the time are bounded.
// Prints the figures as one JSON line and exits 1 when a goal is missed.
//   node hostile.mjs HOSTSIM PLUGIN [SECONDS] [HOSTILE]
import { fork, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [hostsim, plugin] = process.argv.slice(2, 4);
const seconds = Number(process.argv[4] || 10);
const hostile = Number(process.argv[5] || 1000);
const goals = { p99_ms: 100, growth_mib: 64 };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The hostile connections, in a process of their own so that their work does not delay the
// page's timing: each kind keeps its share open for the whole time, opening a new one
// whenever the server closes one.
function hostileClients({ host, port, token, hostHeader, client, seconds, hostile }) {
  const until = Date.now() + seconds * 1000;
  const counts = { opened: 0, closedByServer: 0, open: 0, maxOpen: 0 };
  const sockets = new Set();
  const kinds = {
    // A request whose header comes one byte every half second.
    slowHeader(s) {
      const text = `GET /?token=${token} HTTP/1.1\r\nHost: ${hostHeader}\r\nX-Padding: `;
      let at = 0;
      const tick = setInterval(() => { if (!s.destroyed) s.write(text[at++ % text.length]); }, 500);
      s.on('close', () => clearInterval(tick));
    },
    // An event stream with the token that is never read.
    unreadStream(s) {
      s.write(`GET /events?client=h${counts.opened}&token=${token} HTTP/1.1\r\nHost: ${hostHeader}\r\n\r\n`);
      s.pause();
    },
    // An event stream read a little at a time.
    slowStream(s) {
      s.write(`GET /events?client=h${counts.opened}&token=${token} HTTP/1.1\r\nHost: ${hostHeader}\r\n\r\n`);
      s.pause();
      const tick = setInterval(() => { s.read(512); }, 1000);
      s.on('close', () => clearInterval(tick));
    },
    // A request line without end, sent as fast as the server takes it.
    hugeLine(s) {
      const chunk = Buffer.alloc(64 * 1024, 'a');
      s.write('GET /');
      const pump = () => { while (!s.destroyed && s.write(chunk)); };
      s.on('drain', pump);
      pump();
    },
    // A body of 64 MiB with the token, after a header that announces it.
    hugeBody(s) {
      s.write(`POST /api/run HTTP/1.1\r\nHost: ${hostHeader}\r\nX-Korvane-Token: ${token}\r\nX-Korvane-Client: ${client}\r\n` +
        `Content-Length: ${64 * 1024 * 1024}\r\n\r\n`);
      const chunk = Buffer.alloc(64 * 1024, ' ');
      let sent = 0;
      const pump = () => { while (!s.destroyed && sent < 1024 && s.write(chunk)) sent++; };
      s.on('drain', pump);
      pump();
    },
  };
  const shares = [['slowHeader', 0.4], ['unreadStream', 0.15], ['slowStream', 0.15], ['hugeLine', 0.2], ['hugeBody', 0.1]];
  function open(kind) {
    if (Date.now() >= until) return;
    const s = net.connect({ host, port });
    counts.opened++;
    sockets.add(s);
    s.on('connect', () => {
      s.connected = true;
      counts.open++;
      counts.maxOpen = Math.max(counts.maxOpen, counts.open);
      kinds[kind](s);
    });
    s.on('data', () => {});
    s.on('error', () => {});
    s.on('close', () => {
      sockets.delete(s);
      if (s.connected) counts.open--;
      if (Date.now() < until) counts.closedByServer++;
      // A new one after a pause, so a server that refuses at once is not flooded.
      setTimeout(() => open(kind), 200);
    });
  }
  for (const [kind, share] of shares) for (let i = 0; i < Math.round(hostile * share); i++) open(kind);
  setTimeout(() => {
    for (const s of sockets) s.destroy();
    process.send(counts, () => process.exit(0));
  }, seconds * 1000 + 200);
}

function startServer() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-hostile-'));
  const child = spawn(hostsim, ['serve', '--port', '0', plugin], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no address printed: ' + out + err)), 15000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/open http:\/\/([^:]+):(\d+)\/\?token=(\w+)/);
      if (m) { clearTimeout(timer); resolve({ child, dir, host: m[1], port: Number(m[2]), token: m[3], err: () => err }); }
    });
    child.once('exit', (code) => reject(new Error('hostsim serve ended with ' + code + ': ' + err)));
  });
}

// The processor time the server has used, in seconds.
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (name) => Number((status.match(new RegExp('^' + name + ':\\s+(\\d+)', 'm')) || [0, 0])[1]);
  return { rss: kib('VmRSS') / 1024, hwm: kib('VmHWM') / 1024 };
}

// The controlling page, timed while the hostile clients run.
async function main() {
  const server = await startServer();
  const { host, port, token } = server;
  const hostHeader = `${host}:${port}`;
  // Each request on a connection of its own, as a page opens new ones when it needs them.
  const agent = new http.Agent({ keepAlive: false });
  const client = 'page-' + process.pid;

  // One request of the page: its status and the time until its whole answer came.
  function request(method, url, body) {
    const started = process.hrtime.bigint();
    return new Promise((resolve) => {
      const req = http.request({ host, port, method, path: url, agent, timeout: 5000,
        headers: { 'X-Korvane-Token': token, 'X-Korvane-Client': client, 'Content-Type': 'application/json' } }, (res) => {
        res.on('data', () => {});
        res.on('end', () => resolve({ status: res.statusCode, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
      });
      req.on('timeout', () => req.destroy(new Error('timed out')));
      req.on('error', (e) => resolve({ status: 0, error: e.message, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  }

  // The page's own event stream, which makes it the controlling page.
  const pageEvents = http.get({ host, port, path: `/events?client=${client}&token=${token}` }, (res) => res.on('data', () => {}));
  pageEvents.on('error', () => {});
  await sleep(500);

  // The page's requests, one after the other, about 20 a second: what a page sends while its
  // user works (a command, pointer moves, the state), and now and then the page itself.
  const times = [];
  const slowest = [];  // the three slowest page requests: what, ms
  const failures = [];
  let pageRunning = true;
  async function pageLoad() {
    for (let i = 0; pageRunning; i++) {
      let r, what;
      if (i % 20 === 0) r = await request('GET', `/?token=${token}`), what = 'page';
      else if (i % 10 === 5) r = await request('POST', '/api/run', { command: 'DRAW_LINE' }), what = 'run';
      else if (i % 2 === 0) r = await request('POST', '/api/move', { x: i, y: i, move: i }), what = 'move';
      else r = await request('GET', '/api/stats'), what = 'stats';
      times.push(r.ms);
      slowest.push([what, +r.ms.toFixed(1)]);
      slowest.sort((a, b) => b[1] - a[1]);
      slowest.length = Math.min(slowest.length, 3);
      if (r.status !== 200 && r.status !== 409) failures.push(r);
      await sleep(50);
    }
  }

  // Warm-up, then the idle size.
  pageRunning = true;
  const warm = pageLoad();
  await sleep(2000);
  pageRunning = false;
  await warm;
  times.length = 0;
  slowest.length = 0;
  failures.length = 0;
  const idle = memory(server.child.pid);
  const cpuBefore = cpuSeconds(server.child.pid);


  const until = Date.now() + seconds * 1000;
  const hostileChild = fork(new URL(import.meta.url).pathname, ['--hostile']);
  hostileChild.send({ host, port, token, hostHeader, client, seconds, hostile });
  const counted = new Promise((r) => hostileChild.once('message', r));
  let peak = idle.rss;
  const sampler = setInterval(() => { try { peak = Math.max(peak, memory(server.child.pid).rss); } catch {} }, 250);
  await sleep(1000);  // the hostile ones are all connected before the page is timed
  pageRunning = true;
  const load = pageLoad();
  await sleep(Math.max(0, until - Date.now()));
  pageRunning = false;
  await load;
  clearInterval(sampler);
  const end = memory(server.child.pid);
  const cpu = cpuSeconds(server.child.pid) - cpuBefore;
  const counts = await counted;

  // One client address past its bound of connections: the ones beyond it are closed at once,
  // and the page, from another address, is still answered.
  const perAddress = 1024, tried = perAddress + 100;
  const crowd = [];
  let refused = 0;
  for (let i = 0; i < tried; i++) {
    const s = net.connect({ host, port, localAddress: '127.0.0.2' });
    s.on('error', () => {});
    s.on('close', () => { refused++; });
    crowd.push(s);
  }
  await sleep(2000);
  const beside = await request('GET', '/api/stats');
  const refusedAtOnce = refused;
  for (const s of crowd) s.destroy();

  // The server still answers, and ends by SIGTERM.
  const after = await request('GET', '/api/stats');
  agent.destroy();
  pageEvents.destroy();
  server.child.kill('SIGTERM');
  const exit = await new Promise((r) => server.child.once('exit', (code, sig) => r({ code, sig })));
  fs.rmSync(server.dir, { recursive: true, force: true });

  times.sort((a, b) => a - b);
  const pct = (p) => times.length ? times[Math.min(times.length - 1, Math.floor(p * times.length))] : Infinity;
  const figures = {
    seconds, hostile, requests: times.length, failures: failures.length,
    slowest, p50_ms: +pct(0.5).toFixed(1), p99_ms: +pct(0.99).toFixed(1), max_ms: +(times[times.length - 1] ?? Infinity).toFixed(1),
    idle_rss_mib: +idle.rss.toFixed(1), peak_rss_mib: +peak.toFixed(1), hwm_mib: +end.hwm.toFixed(1),
    growth_mib: +(Math.max(peak, end.hwm) - idle.rss).toFixed(1), server_cpu_s: +cpu.toFixed(2),
    hostile_opened: counts.opened, hostile_closed_by_server: counts.closedByServer, hostile_max_open: counts.maxOpen,
    beyond_bound_refused: refusedAtOnce, beside_status: beside.status, after_status: after.status, exit,
  };
  console.log(JSON.stringify(figures));
  const missed = [];
  if (figures.requests < seconds * 5) missed.push(`only ${figures.requests} page requests were answered`);
  if (failures.length) missed.push(`${failures.length} page requests failed, the first: ${JSON.stringify(failures[0])}`);
  if (!(figures.p99_ms <= goals.p99_ms)) missed.push(`the page's p99 is ${figures.p99_ms} ms (goal ${goals.p99_ms} ms)`);
  if (!(figures.growth_mib <= goals.growth_mib)) missed.push(`the server grew by ${figures.growth_mib} MiB (goal ${goals.growth_mib} MiB)`);
  if (figures.hostile_max_open < hostile * 0.9) missed.push(`only ${figures.hostile_max_open} hostile connections were open at once`);
  if (refusedAtOnce < tried - perAddress) missed.push(`only ${refusedAtOnce} of ${tried} connections from one address were refused (bound ${perAddress})`);
  if (beside.status !== 200) missed.push('the page was not answered while one address was past its bound');
  if (after.status !== 200) missed.push('the server did not answer after the hostile connections went');
  if (exit.code !== 0) missed.push(`the server ended with ${JSON.stringify(exit)}: ${server.err()}`);
  for (const m of missed) console.error('hostile: ' + m);
  process.exit(missed.length ? 1 : 0);
}

if (process.argv[2] === '--hostile') process.once('message', hostileClients);
else await main();

// Drives a hostsim serve session through its HTTP API as a page would, without a browser: the
// browser tests and the benchmarks make long sessions with it quickly.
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

// Runs hostsim serve in a scratch directory and drives its page in Debian's headless Chromium.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const build = process.env.KORVANE_BUILD || path.resolve(import.meta.dirname, '../../build');
export const hostsim = path.join(build, 'bin/hostsim');
export const plugin = (name) => path.join(build, 'plugins', name + '.so');
export const testPlugin = (name) => path.join(build, 'tests/test-plugins', name + '.so');
export const hostDir = path.join(build, 'plugins');
export const artifacts = process.env.KORVANE_ARTIFACTS || path.join(build, 'tests/browser-artifacts');
fs.mkdirSync(artifacts, { recursive: true });

// Chromium as the machine has it: on the PATH, or where CHROMIUM says.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, 'chromium');
    if (fs.existsSync(p)) return p;
  }
  return '/usr/bin/chromium';
}

export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile, '--window-size=1400,900'];
  // Chromium will not start as root without it; users are not root, and it is not passed then.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args,
    defaultViewport: { width: 1400, height: 900 } });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); fs.rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

// Starts hostsim serve with the plug-ins in a directory of its own; resolves once it prints
// its address. stop() ends it and removes the directory, unless KORVANE_KEEP_TMP is set.
export function startServer(plugins, extra = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvane-serve-'));
  const child = spawn(hostsim, ['serve', '--port', '0', '--host-dir', hostDir, ...extra, ...plugins],
    { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  child.stderr.on('data', (d) => { err += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('hostsim serve printed no address: ' + out + err)), 15000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/open (http:\/\/\S+)/);
      if (m) {
        clearTimeout(timer);
        const url = new URL(m[1]);
        resolve({
          child, dir, url: m[1], origin: url.origin, token: url.searchParams.get('token'),
          stderr: () => err,
          async stop() {
            if (child.exitCode === null && child.signalCode === null) {
              child.kill('SIGTERM');
              await new Promise((r) => child.once('exit', r));
            }
            if (!process.env.KORVANE_KEEP_TMP) fs.rmSync(dir, { recursive: true, force: true });
          },
        });
      }
    });
    child.once('exit', (code) => reject(new Error('hostsim serve ended with ' + code + ': ' + err)));
  });
}

export async function openPage(browser, server) {
  const page = await browser.newPage();
  // Waits poll by time: a page in the background gets no animation frames.
  const waitFor = page.waitForFunction.bind(page);
  page.waitForFunction = (fn, options = {}, ...args) => waitFor(fn, { polling: 50, ...options }, ...args);
  page.on('pageerror', (e) => { throw new Error('page error: ' + e.message); });
  page.on('dialog', (d) => d.accept());
  await page.goto(server.url);
  await page.waitForFunction(() => window.korvane && window.korvane.state.session && window.korvane.state.session.ready);
  return page;
}

export async function shot(page, name) {
  const file = path.join(artifacts, name + '.png');
  await page.bringToFront();  // a page in the background draws nothing to take
  await page.screenshot({ path: file });
  return file;
}

// The screen position of a drawing point.
export async function screenOf(page, x, y) {
  return page.evaluate(([x, y]) => {
    const r = document.getElementById('drawing').getBoundingClientRect();
    const v = window.korvane.state.view;
    return [r.left + v.tx + v.s * x, r.top + v.ty - v.s * y];
  }, [x, y]);
}

export async function setView(page, s, tx, ty) {
  await page.evaluate(([s, tx, ty]) => {
    Object.assign(window.korvane.state.view, { s, tx, ty });
    for (const id of ['view', 'overlay-view'])
      document.getElementById(id).setAttribute('transform', `matrix(${s} 0 0 ${-s} ${tx} ${ty})`);
  }, [s, tx, ty]);
}

export async function clickAt(page, x, y) {
  const [sx, sy] = await screenOf(page, x, y);
  await page.mouse.click(sx, sy);
}

export async function moveTo(page, x, y, steps = 8) {
  const [sx, sy] = await screenOf(page, x, y);
  await page.mouse.move(sx, sy, { steps });
}

// Runs a command by its button; resolves once it runs or has run (the journal shows it).
export async function run(page, command) {
  await page.bringToFront();
  const seen = await page.evaluate(() => window.korvane.state.journal.length);
  await page.waitForSelector(`button.cmd[data-command="${command}"]:not(:disabled)`);
  await page.click(`button.cmd[data-command="${command}"]`);
  await page.waitForFunction((c, seen) => window.korvane.state.journal.slice(seen).some((l) =>
    l.host === 'command' && l.name === c), {}, command, seen);
}

export async function waitPrompt(page, text) {
  await page.waitForFunction((t) => window.korvane.state.request && !window.korvane.state.request.answered &&
    (window.korvane.state.request.prompt || '').includes(t),
    { timeout: 10000 }, text);
}

export async function waitIdle(page) {
  await page.waitForFunction(() => !window.korvane.state.session.running && !window.korvane.state.request, { timeout: 10000 });
}

export async function type(page, text) {
  await page.focus('#input');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

export async function entities(page) {
  return page.evaluate(() => [...window.korvane.state.entities.values()]);
}

// Every row of the journal pane as [kind, text], also those scrolled out of view (the pane puts
// only the rows in view into the document).
export async function journalTexts(page) {
  return page.evaluate(() => window.korvane.journalRows());
}

// The browser host's preview latency: a pointer move over the drawing while a rubber-band
// request waits, to the preview drawn. Server side, from the move's request arriving to the
// preview's event being written to the page (the server's own clock); in the page, from the
// pointer event to the SVG updated (performance.now()). For umlkit's inheritance and wide
// arrows, on an empty drawing and on one of 10,000 entities.
//   node bench/serve_preview.mjs [MOVES]        (KORVANE_BUILD: the build, default build/)
import path from 'node:path';
import { launchBrowser, openPage, plugin, run, setView, startServer, waitIdle } from '../tests/browser/harness.mjs';
import { measurePreview } from './serve_common.mjs';

const moves = Number(process.argv[2] || 300);
const build = process.env.KORVANE_BUILD || path.resolve(import.meta.dirname, '../build');
const many = path.join(build, 'bench/plugins/bench_many_plugin.so');

const browser = await launchBrowser();
const server = await startServer([plugin('umlkit'), many]);
try {
  const page = await openPage(browser, server);
  await setView(page, 3, 60, 700);
  await measurePreview(page, server, 'UML_INCHERITANCE', 'BASE CLASS', 'inheritance arrow, empty drawing', moves);
  await measurePreview(page, server, 'UML_WARR1', 'first point', 'wide arrow, empty drawing', moves);
  await run(page, 'MANY_LINES');
  await waitIdle(page);
  await page.waitForFunction(() => window.korvane.state.entities.size >= 10000, { timeout: 60000 });
  await measurePreview(page, server, 'UML_INCHERITANCE', 'BASE CLASS', 'inheritance arrow, 10,000 entities', moves);
  await measurePreview(page, server, 'UML_WARR1', 'first point', 'wide arrow, 10,000 entities', moves);
} finally {
  await server.stop();
  await browser.close();
}

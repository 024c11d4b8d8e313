// For the demo: starts hostsim serve with the three plug-ins, draws an inheritance arrow with
// two clicks, opens the UML tool menu and takes a screenshot of the page (serve.png).
import { clickAt, launchBrowser, moveTo, openPage, plugin, run, setView, shot, startServer, waitIdle, waitPrompt }
  from '../tests/browser/harness.mjs';

const browser = await launchBrowser();
const server = await startServer([plugin('umlkit'), plugin('samplecmds'), plugin('libmenus')]);
try {
  const page = await openPage(browser, server);
  await setView(page, 5, 120, 600);
  await run(page, 'UML_TOOLBAR');
  await waitIdle(page);
  await run(page, 'UML_INCHERITANCE');
  await waitPrompt(page, 'BASE CLASS');
  await clickAt(page, 10, 10);
  await waitPrompt(page, 'DERIVED CLASS');
  await clickAt(page, 70, 40);
  await waitIdle(page);
  await run(page, 'UML_WARR2');
  await waitPrompt(page, 'first point');
  await clickAt(page, 10, 60);
  await moveTo(page, 80, 75);
  await page.waitForFunction(() => document.querySelectorAll('#preview polygon').length === 2);
  await shot(page, 'serve');
  await page.keyboard.press('Escape');
} finally {
  await server.stop();
  await browser.close();
}

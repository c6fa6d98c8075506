// CPU of the page while the installer waits for the user, from the
// renderer's CPU time (as chromium counts it per process): at the form with
// nothing happening, and with the cursor blinking in the program directory
// line. The goal is at most 0.5 % of a core at the form and 1 % while a
// line is edited.
//
// node bench/web/idle_cpu.mjs [--build build-web] [--seconds 10] [--chromium PATH]
// Run after web/build.sh.
import { resolve } from 'node:path';
import { launch, serve } from '../../web/browser.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
};
const pageDir = resolve(option('build', 'build-web'), 'web', 'page');
const seconds = Number(option('seconds', 10));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await serve(pageDir);
const browser = await launch({ chromium: option('chromium', 'chromium') });
// The CPU seconds of every renderer process so far.
const rendererCpu = async () => {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
};
async function measure(name) {
  await sleep(2000);  // settled
  const t0 = await rendererCpu(), w0 = Date.now();
  await sleep(seconds * 1000);
  const used = (await rendererCpu()) - t0, wall = (Date.now() - w0) / 1000;
  console.log(`${(name + ':').padEnd(36)} ${((100 * used) / wall).toFixed(2).padStart(6)} % of one core (${used.toFixed(3)} s in ${wall.toFixed(1)} s)`);
}
try {
  await browser.page('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/?scale=1` });
  for (let shown = null; !shown; await sleep(50)) shown = await browser.evaluate('window.installerPage && installerPage.formShownMs');
  await measure('the form waits');
  await browser.evaluate(`document.getElementById('screen').focus()`);
  for (const type of ['keyDown', 'keyUp'])
    await browser.page('Input.dispatchKeyEvent', { type, key: 'i', code: 'KeyI', windowsVirtualKeyCode: 73, text: type === 'keyDown' ? 'i' : undefined });
  await measure('input line edited (cursor blinks)');
} finally {
  await browser.close();
  server.close();
}

// Start-up of the page in headless chromium: the time from the page's start
// (navigation) until the installer has drawn its form, over several loads
// (the first with an empty cache), and the size of what the page loads.
//
// node bench/web/page_start.mjs [--build build-web] [--loads 10] [--chromium PATH]
// Run after web/build.sh.
import { readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch, serve } from '../../web/browser.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
};
const pageDir = resolve(option('build', 'build-web'), 'web', 'page');
const loads = Number(option('loads', 10));

const sizes = readdirSync(pageDir).map((name) => [name, statSync(join(pageDir, name)).size]);
for (const [name, size] of sizes) console.log(`${name.padEnd(14)} ${String(size).padStart(8)} bytes`);
const code = sizes.filter(([name]) => /\.(wasm|js)$/.test(name)).reduce((sum, [, size]) => sum + size, 0);
console.log(`wasm and JavaScript: ${code} bytes`);

const server = await serve(pageDir);
const browser = await launch({ chromium: option('chromium', 'chromium') });
try {
  const times = [];
  for (let i = 0; i < loads; ++i) {
    await browser.page('Page.navigate', { url: 'about:blank' });  // no state of the last load is read
    await browser.page('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/?scale=1` });
    let shown = null;
    for (const end = Date.now() + 10000; !shown && Date.now() < end; await new Promise((r) => setTimeout(r, 10)))
      shown = await browser.evaluate('window.installerPage && installerPage.formShownMs').catch(() => null);
    if (!shown) throw new Error('the form did not show within 10 s');
    times.push(shown);
  }
  const warm = times.slice(1).sort((a, b) => a - b);
  const ms = (v) => `${Math.round(v)} ms`;
  console.log(`form visible: first load ${ms(times[0])}` +
    (warm.length ? `, then median ${ms(warm[warm.length >> 1])} (${ms(warm[0])} to ${ms(warm.at(-1))})` : ''));
} finally {
  await browser.close();
  server.close();
}

// How the page takes media that are large or odd, picked with the page's
// file inputs or dropped on it (a dropped folder is listed as the browser
// walks it, without the input's enumeration of all of it first): for each,
// the time from the pick until the page is ready (the form shown, or the
// medium refused), and the longest the page stalled meanwhile (the longest
// gap between two ticks of a 10 ms timer). The targets: 100,000 files ready in 5 s or less,
// no stall over 200 ms on any input.
//
// node bench/web/media.mjs [--build build-web] [--chromium PATH]
// Run after web/build.sh; writes its media into a temporary folder it removes.
import * as fs from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { giveMedium, launch, serve } from '../../web/browser.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
};
const webBuild = resolve(option('build', 'build-web'), 'web');
const mediumDir = join(webBuild, 'medium');
const { zipSync } = createRequire(join(webBuild, 'node_modules', 'x.js'))('fflate');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The demo medium's files as zip entries, under prefix.
function mediumEntries(prefix = '') {
  const entries = {};
  (function walk(dir, path) {
    for (const name of fs.readdirSync(dir)) {
      const full = join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full, path + name + '/');
      else entries[prefix + path + name] = fs.readFileSync(full);
    }
  })(mediumDir, '');
  return entries;
}

const tmp = fs.mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'page-media-'));
const server = await serve(join(webBuild, 'page'));
const browser = await launch({ chromium: option('chromium', 'chromium') });
try {
  // The media: [name, how it is given (giveMedium's selector), path].
  const media = [];
  const many = join(tmp, 'many');
  fs.cpSync(mediumDir, many, { recursive: true });
  for (let i = 0; i < 100000; ++i) fs.writeFileSync(join(many, `F${i}.TXT`), 'x');
  media.push(['a folder of 100,000 files', '#pick-folder', many], ['a folder of 100,000 files', 'drop', many]);
  const deepFolder = join(tmp, 'deepfolder');
  fs.cpSync(mediumDir, deepFolder, { recursive: true });
  let at = deepFolder;
  for (let i = 0; i < 1000; ++i) {
    at = join(at, 'D');
    fs.mkdirSync(at);
    fs.writeFileSync(join(at, 'F.TXT'), 'x');
  }
  media.push(['a folder 1,000 deep', '#pick-folder', deepFolder], ['a folder 1,000 deep', 'drop', deepFolder]);
  const deep = mediumEntries();
  deep['A/'.repeat(5000) + 'F.TXT'] = Buffer.from('x');
  fs.writeFileSync(join(tmp, 'deep.zip'), zipSync(deep));
  media.push(['a zip 5,000 folders deep', '#pick-zip', join(tmp, 'deep.zip')], ['a zip 5,000 folders deep', 'drop', join(tmp, 'deep.zip')]);
  const zeros = (mib) => {
    const entries = mediumEntries();
    for (let i = 0; i < mib / 64; ++i) entries[`Z${i}.DAT`] = new Uint8Array(64 << 20);
    return zipSync(entries, { level: 1 });
  };
  fs.writeFileSync(join(tmp, 'zeros200.zip'), zeros(192));
  media.push(['a zip of 192 MiB of zeros', '#pick-zip', join(tmp, 'zeros200.zip')]);
  fs.writeFileSync(join(tmp, 'zeros1g.zip'), zeros(1024));
  media.push(['a zip of 1 GiB of zeros (refused)', '#pick-zip', join(tmp, 'zeros1g.zip')]);

  await browser.page('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/?scale=1` });
  for (let shown = null; !shown; await sleep(50)) shown = await browser.evaluate('window.installerPage && installerPage.formShownMs');
  for (const [name, selector, path] of media) {
    await browser.evaluate(`window.stall = 0; window.lastTick = performance.now(); clearInterval(window.ticker);
      window.ticker = setInterval(() => { const t = performance.now(); stall = Math.max(stall, t - lastTick); lastTick = t; }, 10);
      window.runsBefore = installerPage.runs; window.picked = performance.now()`);
    await giveMedium(browser, selector, path);
    let ready = null;
    for (const end = Date.now() + 120000; !ready && Date.now() < end; await sleep(20))
      ready = await browser.evaluate(`(installerPage.runs > runsBefore && installerPage.formShownMs > picked) ||
        / cannot be used: /.test(document.getElementById('status').textContent) ? performance.now() - picked : null`);
    const stall = await browser.evaluate('stall');
    const words = await browser.evaluate(`document.getElementById('status').textContent`);
    const how = selector === 'drop' ? 'dropped' : 'with the input';
    console.log(`${(name + ', ' + how + ':').padEnd(50)} ready in ${ready === null ? 'more than 120 s' : Math.round(ready) + ' ms'}, ` +
      `longest stall ${Math.round(stall)} ms (${words})`);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}

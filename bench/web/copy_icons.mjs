// Time per icon of an installation in the page, in headless chromium: media
// with 1, 100, 1,000 and 10,000 icons (mkmedium --icons), each picked as a
// zip and installed with Alt+S a few times. The time of a run is from
// Alt+S to the end of the run; the time per icon of a medium is its median
// time less the median of the medium with one icon, divided by the icons
// beyond that one.
//
// node bench/web/copy_icons.mjs [--build build-web] [--native build] [--runs 5]
//     [--counts 100,1000,10000] [--chromium PATH]
// Run after web/build.sh.
import { execFileSync } from 'node:child_process';
import * as fs from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launch, serve } from '../../web/browser.mjs';

const option = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
};
const webBuild = resolve(option('build', 'build-web'), 'web');
const mkmedium = join(resolve(option('native', 'build')), 'tools', 'mkmedium');
const counts = option('counts', '100,1000,10000').split(',').map(Number);
const runs = Number(option('runs', 5));
const { zipSync } = createRequire(join(webBuild, 'node_modules', 'x.js'))('fflate');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A zip of a medium with n icons of 766 bytes.
function mediumZip(tmp, n) {
  const icons = join(tmp, `icons${n}`), medium = join(tmp, `m${n}`);
  fs.mkdirSync(icons);
  const icon = Buffer.alloc(766, 0x5a);
  for (let i = 1; i <= n; ++i) fs.writeFileSync(join(icons, `I${String(i).padStart(7, '0')}.ICO`), icon);
  execFileSync(mkmedium, ['--icons', icons, medium]);
  const entries = {};
  const add = (dir, prefix) => {
    for (const name of fs.readdirSync(dir)) {
      const path = join(dir, name);
      if (fs.statSync(path).isDirectory()) add(path, prefix + name + '/');
      else entries[prefix + name] = fs.readFileSync(path);
    }
  };
  add(medium, '');
  const zip = join(tmp, `m${n}.zip`);
  fs.writeFileSync(zip, zipSync(entries, { level: 0 }));
  fs.rmSync(icons, { recursive: true });
  fs.rmSync(medium, { recursive: true });
  return zip;
}

async function until(what, test, ms) {
  for (const end = Date.now() + ms; ; await sleep(20)) {
    const v = await test();
    if (v) return v;
    if (Date.now() >= end) throw new Error(`timed out waiting for ${what}`);
  }
}

// Milliseconds from Alt+S to the end of the run on the medium zip.
async function installMs(browser, port, zip) {
  await browser.page('Page.navigate', { url: 'about:blank' });
  await browser.page('Page.navigate', { url: `http://127.0.0.1:${port}/?scale=1` });
  await until('the form', () => browser.evaluate('window.installerPage && installerPage.formShownMs').catch(() => null), 10000);
  const { root } = await browser.page('DOM.getDocument');
  const { nodeId } = await browser.page('DOM.querySelector', { nodeId: root.nodeId, selector: '#pick-zip' });
  await browser.page('DOM.setFileInputFiles', { nodeId, files: [zip] });
  const name = zip.split('/').at(-1);
  await until(`the form on ${name}`, () => browser.evaluate(
    `document.getElementById('medium').textContent === 'Medium: ${name}' && installerPage.formShownMs`), 60000);
  const key = (type, key, code, vk) => browser.page('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: vk, modifiers: 1 });
  const start = Date.now();
  await key('rawKeyDown', 'Alt', 'AltLeft', 18);
  await key('keyDown', 's', 'KeyS', 83);
  await key('keyUp', 's', 'KeyS', 83);
  await key('keyUp', 'Alt', 'AltLeft', 18);
  await until('the end of the run', () => browser.evaluate(`installerPage.state === 'ended'`), 600000);
  const ms = Date.now() - start;
  const code = await browser.evaluate('installerPage.exitCode');
  if (code !== 1) throw new Error(`the run on ${name} ended with ${code}`);
  return ms;
}

// The median of the runs on the medium zip.
async function medianMs(browser, port, zip) {
  const times = [];
  for (let i = 0; i < runs; ++i) times.push(await installMs(browser, port, zip));
  return times.sort((a, b) => a - b)[times.length >> 1];
}

const tmp = fs.mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'copy-icons-'));
const server = await serve(join(webBuild, 'page'));
const browser = await launch({ chromium: option('chromium', 'chromium') });
try {
  const base = await medianMs(browser, server.address().port, mediumZip(tmp, 1));
  console.log(`${'icons'.padStart(8)} ${'ms'.padStart(10)} ${'us per icon'.padStart(14)}`);
  console.log(`${'1'.padStart(8)} ${String(base).padStart(10)} ${'-'.padStart(14)}`);
  const per = [];
  for (const n of counts) {
    const ms = await medianMs(browser, server.address().port, mediumZip(tmp, n));
    per.push(((ms - base) / (n - 1)) * 1000);
    console.log(`${String(n).padStart(8)} ${String(ms).padStart(10)} ${per.at(-1).toFixed(1).padStart(14)}`);
  }
  console.log(`largest / smallest time per icon: ${(per.at(-1) / per[0]).toFixed(2)} (goal: at most 1.5)`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}

// The page in headless chromium against the headless front end.
//
// The form script (form.script) runs twice: headless, whose --screenshot is
// the expected frame, and in the page, typed and moved through the DevTools
// protocol; the canvas's own 640 x 480 pixels must equal that frame. Then
// Start is pressed with the mouse, the run ends, and the C: drive the page
// offers as a zip must equal the C: of the same run headless, with
// AUTOEXEC.BAT changed, the six product files as the medium's packed files
// unpack, and the icons copied with their dates; the page's recording of
// the run shows the screens that the headless --record of it shows at the
// form, at the end of graphics and at the end. Then Run again, a reload
// (C: kept in the browser's storage), Empty C:, a zip of a broken medium
// picked (its error screen and sound as headless), the medium's folder
// picked (its form as headless), and a key flood while a button is held.
// Then the page as a citizen of the browser: which keys it takes, F10 and
// Tab through its controls, window sizes and fullscreen, a phone's taps and
// keyboard, media it must trim or refuse, ?medium=URL, C: from a zip,
// axe-core, nothing drawn while the form waits, the pre-compressed files,
// and a reload offline. Before those, a program directory typed with a
// German layout's umlaut installs into C:\\PRODUKTE\\GRÜN as headless.
//
// node page_test.mjs --build BUILD_WEB --native BUILD [--chromium PATH]
// Failure images go to BUILD_WEB/web/page-test/.
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import * as fs from 'node:fs';
import * as zlib from 'node:zlib';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { giveMedium, launch, serve } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const i = process.argv.indexOf('--' + name);
  if (i > 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  if (fallback === undefined) throw new Error(`--${name} is needed`);
  return fallback;
};
const webBuild = resolve(option('build'), 'web');
const nativeBuild = resolve(option('native'));
const pageDir = join(webBuild, 'page'), mediumDir = join(webBuild, 'medium'), failDir = join(webBuild, 'page-test');
const { unzipSync, zipSync } = createRequire(join(webBuild, 'node_modules', 'x.js'))('fflate');
const { GifReader } = createRequire(join(webBuild, 'node_modules', 'x.js'))('omggif');
const installExe = join(nativeBuild, 'install', 'install'), krmpackExe = join(nativeBuild, 'tools', 'krmpack');
const formScript = fs.readFileSync(join(here, 'form.script'), 'utf8');
const START = [485, 54];  // the install button
const AUTOEXEC = '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n';
const CLOSING = 'The installation program ended successfully.         ';
const PRODUCT = { 'KRM.BA~': 'KRM.BAT', 'PLAVORK3.EX~': 'PLAVORK3.EXE', 'RESOURCE.KR~': 'RESOURCE.KRX',
  'WAIT.CO~': 'WAIT.COM', 'PLAVORK3.DO~': 'PLAVORK3.DOC', 'EINSTELL.KR~': 'EINSTELL.KRX' };

let failures = 0, passes = 0;
function check(ok, what, detail = '') {
  if (ok) ++passes;
  else ++failures;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${ok || !detail ? '' : ': ' + detail}`);
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- Files ------------------------------------------------------------------
// Every file below root as path -> bytes, folders as path/ -> null.
function readTree(root, prefix = '', out = new Map()) {
  for (const name of fs.readdirSync(root).sort()) {
    const path = join(root, name);
    if (fs.statSync(path).isDirectory()) {
      out.set(prefix + name + '/', null);
      readTree(path, prefix + name + '/', out);
    } else {
      out.set(prefix + name, fs.readFileSync(path));
    }
  }
  return out;
}
const same = (a, b) => a === b || (a !== null && b !== null && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0);
function sameTree(a, b) {
  const names = [...new Set([...a.keys(), ...b.keys()])].sort();
  const differ = names.filter((n) => !a.has(n) || !b.has(n) || !same(a.get(n), b.get(n)));
  return differ.length ? 'differ: ' + differ.join(', ') : '';
}

// A PNG as RGB bytes (netpbm decodes it; a grey one is widened).
function readPng(path) {
  const pnm = execFileSync('pngtopnm', [path]);
  const header = pnm.toString('latin1', 0, 64).match(/^P([56])\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error(`${path} is no 8-bit PNG`);
  const pixels = pnm.subarray(header[0].length);
  const rgb = header[1] === '6' ? pixels : Buffer.from([...pixels].flatMap((v) => [v, v, v]));
  return { width: +header[2], height: +header[3], rgb };
}
function writePng(path, width, height, rgb) {
  const ppm = Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), Buffer.from(rgb)]);
  fs.writeFileSync(path, execFileSync('pnmtopng', [], { input: ppm }));
}

// ---- Headless runs -----------------------------------------------------------
function headless(tmp, name, script, extra = [], medium = mediumDir) {
  const c = join(tmp, name + '-C');
  fs.mkdirSync(c);
  fs.writeFileSync(join(c, 'AUTOEXEC.BAT'), AUTOEXEC);
  fs.writeFileSync(join(tmp, name + '.script'), script);
  const r = spawnSync(installExe, ['--headless', '--script', join(tmp, name + '.script'), `--drive=A=${medium}`,
    `--drive=C=${c}`, '--cd=A:\\', ...extra], { encoding: 'utf8' });
  return { code: r.status, c, stdout: r.stdout };
}

// ---- The page ------------------------------------------------------------------
// The first true value of test, tried until ms have passed.
async function until(what, test, ms) {
  for (const end = Date.now() + ms; ; await sleep(50)) {
    const v = await test();
    if (v) return v;
    if (Date.now() >= end) throw new Error(`timed out waiting for ${what}`);
  }
}

// Key events as a keyboard gives them: the character typed, the key's code.
const CODES = { '\\': ['Backslash', 220], ':': ['Semicolon', 186, true], '.': ['Period', 190], ' ': ['Space', 32],
  '-': ['Minus', 189], '_': ['Minus', 189, true] };
const NAMED = { Tab: ['Tab', 9], Enter: ['Enter', 13, '\r'], End: ['End', 35], Home: ['Home', 36], Esc: ['Escape', 27],
  // The keypad with NumLock off: its 7 is Home.
  Numpad7: ['Home', 36, undefined, 'Numpad7'] };
// A German layout where it differs from the US one: the key's code, and Shift.
const GERMAN = { y: ['KeyZ'], z: ['KeyY'], '-': ['Slash'], ':': ['Period', true], '\\': ['Minus'], 'Ü': ['BracketLeft', true] };
function keyEvent(name, layout = {}) {
  if (NAMED[name]) {
    const [key, vk, text, code = key] = NAMED[name];
    return { key, code, windowsVirtualKeyCode: vk, text };
  }
  if (layout[name]) {
    const [code, shifted] = layout[name];
    return { key: name, code, windowsVirtualKeyCode: name.toUpperCase().charCodeAt(0), text: name, modifiers: shifted ? 8 : 0 };
  }
  if (name.length !== 1) throw new Error(`the page test types no key '${name}'`);
  const c = name;
  if (/[a-z]/i.test(c)) return { key: c, code: 'Key' + c.toUpperCase(), windowsVirtualKeyCode: c.toUpperCase().charCodeAt(0), text: c, modifiers: c === c.toUpperCase() ? 8 : 0 };
  if (/[0-9]/.test(c)) return { key: c, code: 'Digit' + c, windowsVirtualKeyCode: c.charCodeAt(0), text: c };
  const [code, vk, shifted] = CODES[c] || [];
  if (!code) throw new Error(`the page test types no '${c}'`);
  return { key: c, code, windowsVirtualKeyCode: vk, text: c, modifiers: shifted ? 8 : 0 };
}

async function play(browser, origin, script) {
  const mouse = (type, x, y) => browser.page('Input.dispatchMouseEvent',
    { type, x: origin.x + x, y: origin.y + y, button: type === 'mouseMoved' ? 'none' : 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
  // "Alt+S": the modifier key held around the key, which then types nothing.
  const MODIFIERS = { Alt: ['Alt', 'AltLeft', 18, 1], Ctrl: ['Control', 'ControlLeft', 17, 2], Shift: ['Shift', 'ShiftLeft', 16, 8] };
  const press = async (name, layout) => {
    const parts = name.length > 1 ? name.split('+') : [name];
    const held = parts.slice(0, -1).map((m) => MODIFIERS[m]);
    const modifiers = held.reduce((bits, m) => bits | m[3], 0);
    const modifier = async (type, [key, code, vk]) => browser.page('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: vk, modifiers });
    for (const m of held) await modifier('rawKeyDown', m);
    const e = keyEvent(held.length ? parts.at(-1).toLowerCase() : parts[0], layout);
    const down = held.length ? { ...e, text: undefined, modifiers } : e;
    await browser.page('Input.dispatchKeyEvent', { type: 'keyDown', ...down });
    await browser.page('Input.dispatchKeyEvent', { type: 'keyUp', ...down, text: undefined });
    for (const m of held.reverse()) await modifier('keyUp', m);
  };
  let at = [0, 0];  // where the pointer is, for down and up
  for (const raw of script.split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const [cmd, ...args] = line.split(/\s+/);
    if (cmd === 'move' || cmd === 'click') at = [+args[0], +args[1]];
    if (cmd === 'key') await press(args[0]);
    else if (cmd === 'type') for (const c of raw.slice(raw.indexOf('type ') + 5)) await press(c);
    else if (cmd === 'type-de') for (const c of raw.slice(raw.indexOf('type-de ') + 8)) await press(c, GERMAN);
    else if (cmd === 'move') await mouse('mouseMoved', +args[0], +args[1]);
    else if (cmd === 'down' || cmd === 'up') await mouse(cmd === 'down' ? 'mousePressed' : 'mouseReleased', ...at);
    else if (cmd === 'click') {
      await mouse('mouseMoved', +args[0], +args[1]);
      await mouse('mousePressed', +args[0], +args[1]);
      await sleep(50);
      await mouse('mouseReleased', +args[0], +args[1]);
    } else if (cmd === 'wait') await sleep(+args[0]);
    else throw new Error(`the page test plays no '${line}'`);
  }
}

const canvasRgb = async (browser) => {
  const b64 = await browser.evaluate(`(() => {
    const d = installerPage.pixels();
    const rgb = new Uint8Array(640 * 480 * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }
    let s = ''; for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode(...rgb.subarray(i, i + 0x8000));
    return btoa(s);
  })()`);
  return Buffer.from(b64, 'base64');
};

// Drive C: as the page's link gives it, clicked with the mouse: path ->
// bytes, folders path/ -> null.
async function downloadDrive(browser, folder) {
  const link = await browser.evaluate(`(() => { const a = document.getElementById('download');
    a.scrollIntoView(); const r = a.getBoundingClientRect(); return a.hidden ? null : { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  if (!check(link !== null, 'C: offered for download')) return new Map();
  const done = browser.browserEvent('Browser.downloadProgress', (p) => p.state !== 'inProgress');
  await play(browser, { x: 0, y: 0 }, `click ${Math.round(link.x)} ${Math.round(link.y)}\n`);
  const progress = await Promise.race([done, sleep(20000).then(() => ({ state: 'timed out' }))]);
  await browser.evaluate('scrollTo(0, 0)');  // the screen where the mouse expects it
  if (!check(progress.state === 'completed', 'C: downloaded', progress.state)) return new Map();
  const dates = new Map();
  const zip = unzipSync(fs.readFileSync(join(folder, progress.guid)), { filter: (f) => dates.set(f.name, f.mtime) });
  const drive = new Map(Object.entries(zip).map(([name, bytes]) => [name, name.endsWith('/') ? null : bytes]));
  drive.dates = dates;  // name -> Date, as the zip holds it (local time, to 2 s)
  return drive;
}

// A medium given to the page's file input, or dropped on the page (selector
// 'drop'); its run has shown the form.
async function pickMedium(browser, selector, path, name) {
  await giveMedium(browser, selector, path);
  await until(`the form on ${name}`, () => browser.evaluate(
    `document.getElementById('medium').textContent === 'Medium: ${name}' && installerPage.formShownMs`), 10000);
  await browser.evaluate(`document.getElementById('screen').focus()`);  // as a click on the screen would
}

// The canvas must come to show the PNG at path (within ms); the actual frame
// is written beside a copy of the expected one when it does not.
async function expectFrame(browser, what, path, name, ms = 10000) {
  const want = readPng(path).rgb;
  let rgb;
  const equal = await until(what, async () => (rgb = await canvasRgb(browser)).equals(want), ms).catch(() => false);
  if (!check(equal, what, `see ${failDir}/${name}-*.png`)) {
    fs.mkdirSync(failDir, { recursive: true });
    fs.copyFileSync(path, join(failDir, `${name}-expected.png`));
    writePng(join(failDir, `${name}-actual.png`), 640, 480, rgb);
  }
}

// The screens an animated GIF shows (omggif's reader), one a frame, as RGB,
// each with its delay; a frame's screen differs from the one before it.
function gifScreens(bytes) {
  const reader = new GifReader(new Uint8Array(bytes));
  const rgba = new Uint8Array(640 * 480 * 4), screens = [];
  for (let k = 0; k < reader.numFrames(); ++k) {
    reader.decodeAndBlitFrameRGBA(k, rgba);
    const rgb = Buffer.alloc(640 * 480 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) { rgb[j++] = rgba[i]; rgb[j++] = rgba[i + 1]; rgb[j++] = rgba[i + 2]; }
    const delay = reader.frameInfo(k).delay;
    if (screens.length && screens.at(-1).rgb.equals(rgb)) screens.at(-1).delay += delay;
    else screens.push({ rgb, delay });
  }
  return screens;
}

// The page's recording of a run against the native one of the same script:
// the form as the script left it, the last graphics screen and the DOS
// screen after it (held 5 s) are the same pictures. (Around them the page
// shows what real time brought: the form being drawn, each typed key, the
// progress bars at other moments.)
function compareRecordings(pageGif, nativeGif) {
  const got = gifScreens(pageGif), want = gifScreens(nativeGif);
  check(got.length >= 3, 'the page\'s recording has its screens', `${got.length} screens`);
  // The form as the script left it, which the page showed until Start.
  const form = got.find((screen) => screen.rgb.equals(want[0].rgb));
  const pairs = [['form', form || got[0], want[0]], ['last graphics', got.at(-2), want.at(-2)], ['DOS', got.at(-1), want.at(-1)]];
  for (const [name, a, b] of pairs) {
    const equal = a && b && a.rgb.equals(b.rgb);
    if (!check(equal, `the page's recording shows the native recording's ${name} screen`, `see ${failDir}/recording-${name}-*.png`) && a && b) {
      fs.mkdirSync(failDir, { recursive: true });
      writePng(join(failDir, `recording-${name}-expected.png`), 640, 480, b.rgb);
      writePng(join(failDir, `recording-${name}-actual.png`), 640, 480, a.rgb);
    }
  }
  check(got.at(-1).delay === 500 && want.at(-1).delay === 500, 'both recordings hold the DOS screen 5 s', `${got.at(-1).delay}, ${want.at(-1).delay}`);
}

// ---- The page as a citizen of the browser ---------------------------------------
const status = (browser) => browser.evaluate(`document.getElementById('status').textContent`);
const focused = (browser) => browser.evaluate('document.activeElement && document.activeElement.id');
// Loads the page at url (with query) and waits for the form.
async function open(browser, url, query = '?scale=1') {
  await browser.page('Page.navigate', { url: url + query });
  await until(`the form at ${query}`, () => browser.evaluate('window.installerPage && installerPage.formShownMs'), 15000);
}
// A real key press through the browser.
async function press(browser, key, code, vk, modifiers = 0, text = undefined) {
  for (const type of ['keyDown', 'keyUp'])
    await browser.page('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: vk, modifiers, text: type === 'keyDown' ? text : undefined });
}

// Keys go to the PC (the page takes them from the browser) only with the
// screen focused and the program running; the browser keeps its shortcuts;
// F10 leaves the screen, and Tab reaches every control, each usable by key.
async function keys(browser, origin, openedPng) {
  // A key the page takes is one whose default it prevents.
  const taken = (code, key, mods = {}) => browser.evaluate(`document.getElementById('screen').dispatchEvent(new KeyboardEvent('keyup',
    { code: '${code}', key: '${key}', cancelable: true, bubbles: true, ...${JSON.stringify(mods)} })) === false`);
  check(!(await taken('Tab', 'Tab')), 'after the end Tab is left to the browser');
  await browser.evaluate(`document.getElementById('again').click()`);
  await until('the form again', () => browser.evaluate('installerPage.formShownMs'), 10000);
  await browser.evaluate(`document.getElementById('screen').focus()`);
  const ctrl = { ctrlKey: true }, alt = { altKey: true }, ctrlShift = { ctrlKey: true, shiftKey: true };
  const browserKeys = [['F5', 'F5'], ['KeyR', 'r', ctrl], ['KeyR', 'R', ctrlShift], ['KeyL', 'l', ctrl], ['KeyD', 'd', alt],
    ['KeyF', 'f', alt], ['Equal', '=', ctrl], ['Minus', '-', ctrl], ['Digit0', '0', ctrl], ['NumpadAdd', '+', ctrl],
    ['KeyF', 'f', ctrl], ['KeyP', 'p', ctrl], ['KeyS', 's', ctrl], ['KeyD', 'd', ctrl], ['KeyC', 'c', ctrl], ['KeyV', 'v', ctrl],
    ['KeyI', 'I', ctrlShift], ['F12', 'F12'], ['F3', 'F3']];
  const grabbed = [];
  for (const [code, key, mods] of browserKeys) if (await taken(code, key, mods)) grabbed.push(JSON.stringify([code, mods]));
  check(grabbed.length === 0, "the browser keeps its shortcuts while the screen has focus", grabbed.join(' '));
  const pcKeys = [['Tab', 'Tab'], ['Tab', 'Tab', { shiftKey: true }], ['Escape', 'Escape'], ['KeyS', 's', alt], ['Enter', 'Enter', ctrl],
    ['KeyI', 'i'], ['ArrowLeft', 'ArrowLeft'], ['Backspace', 'Backspace'], ['Delete', 'Delete'], ['Digit4', '4', { ctrlKey: true, altKey: true }]];
  const missed = [];
  for (const [code, key, mods] of pcKeys) if (!(await taken(code, key, mods))) missed.push(JSON.stringify([code, mods]));
  check(missed.length === 0, 'the keys the installer needs go to the PC', missed.join(' '));

  // F10 leaves the screen; Tab then reaches every control, Shift+Tab goes back.
  await browser.evaluate(`document.getElementById('screen').focus()`);
  await press(browser, 'F10', 'F10', 121);
  check((await focused(browser)) === 'pick-folder-button', 'F10 leaves the screen for the first control', await focused(browser));
  const reached = new Set([await focused(browser)]);
  for (let i = 0; i < 12; ++i) {
    await press(browser, 'Tab', 'Tab', 9);
    reached.add(await focused(browser));
  }
  const controls = await browser.evaluate(`[...document.querySelectorAll('button, a[href]')].filter((e) => e.offsetParent).map((e) => e.id)`);
  const unreached = controls.filter((id) => !reached.has(id));
  check(controls.length >= 6 && unreached.length === 0, 'Tab reaches every control', `not reached: ${unreached.join(' ')}`);
  await browser.evaluate(`document.getElementById('pick-folder-button').focus()`);
  await press(browser, 'Tab', 'Tab', 9, 8);
  check((await focused(browser)) === 'screen', 'Shift+Tab goes back to the screen', await focused(browser));
  // The pickers and fullscreen work from the keyboard.
  await browser.page('Page.setInterceptFileChooserDialog', { enabled: true });
  for (const id of ['pick-zip-button', 'pick-folder-button', 'load-c-button']) {
    await browser.evaluate(`document.getElementById('${id}').focus()`);
    const chooser = browser.pageEvent('Page.fileChooserOpened');
    await press(browser, 'Enter', 'Enter', 13, 0, '\r');
    check(await Promise.race([chooser.then(() => true), sleep(3000).then(() => false)]), `Enter on ${id} opens the file chooser`);
  }
  await browser.page('Page.setInterceptFileChooserDialog', { enabled: false });
  // Alt held when a new run starts is not held on the new PC: i opens the line.
  await browser.evaluate(`document.getElementById('screen').focus()`);
  await browser.page('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Alt', code: 'AltLeft', windowsVirtualKeyCode: 18, modifiers: 1 });
  await browser.evaluate(`document.getElementById('again').click()`);
  await until('the form once more', () => browser.evaluate('installerPage.formShownMs'), 10000);
  await browser.evaluate(`document.getElementById('screen').focus()`);
  await play(browser, origin, 'key i\n');
  await expectFrame(browser, 'a new run starts with no key held', openedPng, 'no-key-held');
  await browser.page('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Alt', code: 'AltLeft', windowsVirtualKeyCode: 18 });
  await browser.evaluate(`document.getElementById('fullscreen').focus()`);
  await press(browser, ' ', 'Space', 32);
  const full = await until('fullscreen', () => browser.evaluate(`document.fullscreenElement && (() => {
    const r = document.getElementById('screen').getBoundingClientRect(); return { width: r.width, height: r.height, innerWidth, innerHeight,
    focus: document.activeElement.id }; })()`), 5000).catch(() => null);
  const whole = full && Math.floor(Math.min(full.innerWidth / 640, full.innerHeight / 480));
  check(full && whole >= 1 && full.width === 640 * whole && full.height === 480 * whole && full.focus === 'screen',
    'fullscreen shows the screen at the largest whole scale, focused', JSON.stringify(full));
  await browser.evaluate('document.exitFullscreen()').catch(() => {});
}

// Any width: the screen shrinks with its aspect and is never cut; a wide
// window takes a whole scale.
async function sizes(browser, url) {
  for (const [width, height] of [[500, 700], [330, 600], [1400, 1200]]) {
    await browser.page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
    await open(browser, url, '');
    const box = await browser.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      return { left: r.left, right: r.right, width: r.width, height: r.height, view: document.documentElement.clientWidth,
        scroll: document.documentElement.scrollWidth }; })()`);
    const fits = box.left >= 0 && box.right <= box.view && box.scroll <= box.view && Math.abs(box.width * 3 - box.height * 4) < 1;
    const scale = box.width / 640;
    const right = width < 656 ? scale < 1 : Number.isInteger(scale) && scale >= 2;
    check(fits && right, `the screen in a window ${width} px wide`, JSON.stringify(box));
  }
  await browser.page('Emulation.clearDeviceMetricsOverride');
}

// A phone: the page laid out at its width, a row of the installer's keys,
// the phone's keyboard for text, a tap as a click. Types a directory and
// installs into it.
async function touch(browser, url) {
  await browser.page('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await browser.page('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  try {
    await open(browser, url, '');
    const layout = await browser.evaluate(`({ width: innerWidth, keys: !document.getElementById('touch-keys').hidden,
      right: document.getElementById('screen').getBoundingClientRect().right })`);
    check(layout.width === 390 && layout.keys && layout.right <= 390, 'a phone lays the page out at its width, with the key row',
      JSON.stringify(layout));
    const tap = async (x, y) => {
      for (const type of ['touchStart', 'touchEnd'])
        await browser.page('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
      await sleep(150);
    };
    const centre = (selector) => browser.evaluate(`(() => { const e = document.querySelector('${selector}'); e.scrollIntoView({ block: 'center' });
      const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    await tap(...(await centre('#keyboard')));
    check((await focused(browser)) === 'text-entry', "the Keyboard key opens the phone's keyboard", await focused(browser));
    await browser.page('Input.insertText', { text: 'i' });
    await sleep(300);
    await browser.page('Input.insertText', { text: 'c:\\phone' });
    await sleep(300);
    await tap(...(await centre('button[data-key="Tab"]')));
    const start = await browser.evaluate(`(() => { const c = document.getElementById('screen'); c.scrollIntoView();
      const r = c.getBoundingClientRect(); return [r.left + ${START[0]} * r.width / 640, r.top + ${START[1]} * r.height / 480]; })()`);
    await sleep(300);
    await tap(...start);
    await until('the end of the phone run', () => browser.evaluate(`installerPage.state === 'ended'`), 30000).catch(() => {});
    const words = await status(browser);
    check(words === 'PLV3 was installed into C:\\PHONE (exit code 1).', 'typed and tapped on a phone, it installs', words);
  } finally {
    await browser.page('Emulation.setTouchEmulationEnabled', { enabled: false });
    await browser.page('Emulation.clearDeviceMetricsOverride');
  }
}

// Zip files made from the medium's folder with more entries, or with some
// changed after the writing: name -> { size (stated), method } in the central
// directory.
function mediumZip(path, more = {}, drop = [], restate = {}) {
  const entries = {};
  for (const [name, bytes] of readTree(mediumDir)) if (bytes && !drop.includes(name)) entries[name] = bytes;
  Object.assign(entries, more);
  const zip = Buffer.from(zipSync(entries));
  // The central directory: each entry's stated size is rewritten as asked.
  for (let at = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]), zip.length); at >= 0; at = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]), at - 1)) {
    const name = zip.toString('latin1', at + 46, at + 46 + zip.readUInt16LE(at + 28));
    if (restate[name] !== undefined) zip.writeUInt32LE(restate[name], at + 24);
    if (at === 0) break;
  }
  fs.writeFileSync(path, zip);
  return path;
}

// Media the page must refuse or trim, each named, with the page usable after.
async function media(browser, url, tmp, broken) {
  await open(browser, url);
  const pickZip = async (path, name) => {
    const { root } = await browser.page('DOM.getDocument');
    const { nodeId } = await browser.page('DOM.querySelector', { nodeId: root.nodeId, selector: '#pick-zip' });
    await browser.page('DOM.setFileInputFiles', { nodeId, files: [path] });
    return until(`the answer to ${name}`, async () => {
      const words = await status(browser);
      return !words.startsWith('Reading') && !words.startsWith('Starting') && words;
    }, 20000);
  };
  const deep = 'DEEP/' + 'A/'.repeat(5000) + 'F.TXT';
  const cases = [
    ['deep.zip', { [deep]: Buffer.from('x'), 'KRM_AICO/README.TXT': Buffer.from('y') }, [], {},
      /^Running; 1 file of deep\.zip left out \(deeper than a DOS path of 79 characters reaches\)\.$/, 'running'],
    ['big.zip', { 'BIG.DAT': Buffer.alloc(1000) }, [], { 'BIG.DAT': 300 * 1024 * 1024 },
      /^big\.zip cannot be used: its files take 301 MiB; the page takes media of up to 256 MiB\.$/, 'running'],
    ['liar.zip', { 'LIAR.DAT': Buffer.alloc(1 << 20) }, [], { 'LIAR.DAT': 100 },
      /^liar\.zip cannot be used: the entry LIAR\.DAT unpacks to more than its stated 100 bytes\.$/, 'running'],
    ['clash.zip', { FOO: Buffer.from('a'), 'FOO/BAR': Buffer.from('b') }, [], {},
      /^clash\.zip cannot be used: it holds both a file FOO and a folder FOO\.$/, 'running'],
    ['nopicture.zip', {}, ['IOVL.RES'], {}, /^nopicture\.zip cannot be used: it is no installation medium; it lacks IOVL\.RES\.$/, 'refused'],
  ];
  for (const [name, more, drop, restate, words, state] of cases) {
    if (name === 'nopicture.zip') await open(browser, url);  // the form of a good run before
    const runs = await browser.evaluate('installerPage.runs');
    const said = await pickZip(mediumZip(join(tmp, name), more, drop, restate), name);
    const after = await browser.evaluate('({ state: installerPage.state, runs: installerPage.runs, skipped: installerPage.skipped })');
    const started = after.runs === runs + 1;
    const ok = words.test(said) && after.state === state && started === (state !== 'running' || name === 'deep.zip');
    check(ok, `${name}: ${state === 'running' && !started ? 'refused, the run in hand goes on' : state}`, `${said} ${JSON.stringify(after)}`);
    if (name === 'deep.zip') {
      check(after.skipped === 1, 'a file deeper than a DOS path reaches is left out', JSON.stringify(after));
      check(await browser.evaluate(`document.getElementById('medium').textContent`) === 'Medium: deep.zip', 'the deep zip is the medium');
    }
  }
  // A folder with a file larger than the page takes (a sparse one) is
  // refused before it is read.
  const huge = join(tmp, 'huge');
  fs.cpSync(mediumDir, huge, { recursive: true });
  fs.writeFileSync(join(huge, 'HUGE.DAT'), '');
  fs.truncateSync(join(huge, 'HUGE.DAT'), 300 * 1024 * 1024);
  const runsBefore = await browser.evaluate('installerPage.runs');
  const { root } = await browser.page('DOM.getDocument');
  const { nodeId } = await browser.page('DOM.querySelector', { nodeId: root.nodeId, selector: '#pick-folder' });
  await browser.page('DOM.setFileInputFiles', { nodeId, files: [huge] });
  const hugeSaid = await until('the answer to the huge folder', async () => {
    const words = await status(browser);
    return words.startsWith('huge cannot be used') && words;
  }, 20000).catch(() => status(browser));
  check(hugeSaid === 'huge cannot be used: its files take more than 256 MiB; the page takes media of up to 256 MiB.' &&
    await browser.evaluate('installerPage.runs') === runsBefore, 'a folder larger than the page takes is refused', hugeSaid);
  // A dropped folder is walked only as deep as a DOS path reaches: the note
  // counts the files seen beyond and the folders left unwalked.
  const deepDrop = join(tmp, 'deepdrop');
  fs.cpSync(mediumDir, deepDrop, { recursive: true });
  for (let i = 0, at = deepDrop; i < 60; ++i) {
    fs.mkdirSync((at = join(at, 'D')));
    fs.writeFileSync(join(at, 'F.TXT'), 'x');
  }
  await pickMedium(browser, 'drop', deepDrop, 'deepdrop');
  const deepSaid = await status(browser);
  check(deepSaid === 'Running; 2 files and 1 folder of deepdrop left out (deeper than a DOS path of 79 characters reaches).',
    'a deep dropped folder is walked as deep as a DOS path reaches', deepSaid);
  // A zip dropped on the page is the medium as a picked one is.
  await pickMedium(browser, 'drop', join(tmp, 'broken.zip'), 'broken.zip');
  check(await status(browser) === 'Running; the installation will fail: broken.zip lacks WAIT.CO~.', 'a dropped zip runs', await status(browser));
  // The same zip picked twice starts two runs.
  await open(browser, url);
  for (let i = 0; i < 2; ++i) {
    const runs = await browser.evaluate('installerPage.runs');
    await pickZip(join(tmp, 'broken.zip'), 'broken.zip');
    check(await browser.evaluate('installerPage.runs') === runs + 1, `the same zip picked again starts again (${i + 1})`);
  }
  // A folder of many files: its reading shows progress, naming it.
  const many = join(tmp, 'many');
  fs.cpSync(mediumDir, many, { recursive: true });
  for (let i = 0; i < 3000; ++i) fs.writeFileSync(join(many, `F${i}.TXT`), 'x');
  await browser.evaluate(`window.statusSeen = []; new MutationObserver(() => statusSeen.push(document.getElementById('status').textContent))
    .observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true })`);
  await pickMedium(browser, '#pick-folder', many, 'many');
  const seen = await browser.evaluate('statusSeen');
  const count = 3000 + [...readTree(mediumDir).values()].filter((bytes) => bytes).length;
  check(seen.some((t) => t === `Reading many: 1 of ${count} files` || new RegExp(`^Reading many: \\d+ of ${count} files$`).test(t)),
    'reading a folder shows its progress', seen.slice(0, 5).join(' | '));
}

// ?medium=URL of the same site, C: from a zip.
async function links(browser, url, tmp, download) {
  await open(browser, url, '?scale=1&medium=/media/broken.zip');
  check(await browser.evaluate(`document.getElementById('medium').textContent`) === 'Medium: broken.zip', '?medium=URL runs that medium');
  const lacking = await status(browser);
  check(lacking === 'Running; the installation will fail: broken.zip lacks WAIT.CO~.', 'a medium that lacks a file says so', lacking);
  await browser.page('Page.navigate', { url: url + '?medium=http://example.invalid/medium.zip' });
  const refused = await until('the refusal', async () => /only a medium of this site/.test(await status(browser).catch(() => '')) && status(browser), 10000)
    .catch(() => 'none');
  check(/^The medium http:\/\/example\.invalid\/medium\.zip is refused/.test(refused), 'a medium of another site is refused', refused);
  await open(browser, url);
  const zip = join(tmp, 'c.zip');
  fs.writeFileSync(zip, zipSync({ 'HELLO.TXT': Buffer.from('hello'), 'DIR/A.TXT': Buffer.from('a') }));
  const runs = await browser.evaluate('installerPage.runs');
  await pickMedium(browser, '#load-c', zip, 'the demo medium');
  await until('the run on the loaded C:', () => browser.evaluate(`installerPage.runs > ${runs} && installerPage.formShownMs`), 10000);
  const loaded = await downloadDrive(browser, download);
  const want = new Map([['DIR/', null], ['DIR/A.TXT', Buffer.from('a')], ['HELLO.TXT', Buffer.from('hello')]]);
  check(sameTree(loaded, want) === '', 'C: loaded from a zip', sameTree(loaded, want));
}

// Accessible: no violation axe-core finds, a named screen, a polite status
// line, a heading.
async function tidy(browser, url) {
  await open(browser, url);
  await browser.evaluate(fs.readFileSync(join(webBuild, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8'));
  const violations = await browser.evaluate(`axe.run(document).then((r) => r.violations.map((v) => v.id + ' (' + v.nodes.length + ')'))`);
  check(violations.length === 0, 'axe-core finds no violation', violations.join(', '));
  const named = await browser.evaluate(`(() => { const c = document.getElementById('screen'), s = document.getElementById('status');
    return [c.getAttribute('aria-label'), s.getAttribute('role'), s.getAttribute('aria-live'), document.querySelectorAll('h1').length]; })()`);
  check(named[0] && named[1] === 'status' && named[2] === 'polite' && named[3] === 1, 'a named screen, a polite status line, a heading',
    JSON.stringify(named));
}

// Quiet: nothing is drawn while nothing changes; the blinking cursor draws.
async function quiet(browser, url, origin) {
  await open(browser, url);
  await sleep(500);
  const frames = () => browser.evaluate('installerPage.frames');
  const before = await frames();
  await sleep(1000);
  const idle = (await frames()) - before;
  check(idle === 0, 'the form waiting draws nothing', `${idle} frames`);
  await browser.evaluate(`document.getElementById('screen').focus()`);
  await play(browser, origin, 'key i\n');
  await sleep(300);
  const editing = await frames();
  await sleep(1000);
  check((await frames()) > editing, 'the blinking cursor is drawn');
}

// Every file of the page has its gzipped copy, which a client that takes
// gzip is sent.
async function compressed(server) {
  const names = fs.readdirSync(pageDir).filter((n) => !n.endsWith('.gz'));
  const bad = names.filter((n) => !fs.existsSync(join(pageDir, n + '.gz')) ||
    !zlib.gunzipSync(fs.readFileSync(join(pageDir, n + '.gz'))).equals(fs.readFileSync(join(pageDir, n))));
  check(names.length >= 8 && bad.length === 0, 'every file of the page is also there gzipped', bad.join(' '));
  const response = await fetch(`http://127.0.0.1:${server.address().port}/install.wasm`, { headers: { 'Accept-Encoding': 'gzip' } });
  const body = Buffer.from(await response.arrayBuffer());  // fetch unpacks it
  check(response.headers.get('content-encoding') === 'gzip' && body.equals(fs.readFileSync(join(pageDir, 'install.wasm'))),
    'the server sends the gzipped copy', response.headers.get('content-encoding'));
}

// Offline: with the server gone, a reload comes from the service worker.
async function offline(browser, server, url) {
  await open(browser, url);
  await until('the service worker', () => browser.evaluate('!!navigator.serviceWorker.controller'), 10000).catch(() => {});
  server.close();
  server.closeAllConnections();
  await browser.page('Page.reload', { ignoreCache: false });
  const shown = await until('the form offline', () => browser.evaluate('window.installerPage && installerPage.formShownMs'), 15000).catch(() => null);
  check(shown !== null, 'the page loads and runs offline', await status(browser).catch((e) => e.message));
  // A page seen once only has in the cache what the worker stores at its
  // start: every file the page loads.
  const stored = fs.readFileSync(join(pageDir, 'worker.js'), 'utf8').match(/const FILES = \[([^\]]*)\]/)[1];
  const loaded = [...fs.readFileSync(join(pageDir, 'index.html'), 'utf8').matchAll(/<script src="([^"]+)"/g)].map((m) => m[1]);
  const lacking = loaded.filter((file) => !stored.includes(`'${file}'`));
  check(loaded.length > 0 && lacking.length === 0, 'the service worker stores every script at its start', lacking.join(' '));
}

async function main() {
  const tmp = fs.mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'page-test-'));
  const server = await serve(pageDir, { extra: { '/media/broken.zip': join(tmp, 'broken.zip') } });
  let browser;
  try {
    const form = headless(tmp, 'form', formScript, ['--screenshot', join(tmp, 'form.png')]);
    check(form.code === 3, 'headless form run waits for more input', `exit code ${form.code}`);
    // Start pressed once the form has taken the keys, as in the page.
    const full = headless(tmp, 'full', formScript + `wait 500\nclick ${START[0]} ${START[1]}\n`,
      ['--text-screen', join(tmp, 'text-screen.png'), '--record', join(tmp, 'full.gif')]);
    check(full.code === 1, 'headless run installs', `exit code ${full.code}`);
    const untouched = headless(tmp, 'untouched', '', ['--screenshot', join(tmp, 'untouched.png')]);
    check(untouched.code === 3, 'headless form run without input', `exit code ${untouched.code}`);

    browser = await launch({ chromium: option('chromium', 'chromium'), log: (l) => console.log('  page ' + l) });
    const download = join(tmp, 'download');
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: download, eventsEnabled: true });
    await browser.page('Page.navigate', { url: `http://127.0.0.1:${server.address().port}/?scale=1` });
    const shown = await until('the form', () => browser.evaluate('window.installerPage && installerPage.formShownMs'), 10000);
    console.log(`     form visible ${Math.round(shown)} ms after the page's start`);
    const origin = await browser.evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      return { x: Math.ceil(r.left), y: Math.ceil(r.top), width: r.width, height: r.height }; })()`);
    check(origin.width === 640 && origin.height === 480, 'canvas at scale 1', JSON.stringify(origin));

    // Keys go to the PC only while the screen has focus.
    await play(browser, origin, 'key i\n');
    await expectFrame(browser, 'keys without focus on the screen do not reach the PC', join(tmp, 'untouched.png'), 'unfocused');
    await browser.evaluate(`document.getElementById('screen').focus()`);
    await play(browser, origin, formScript);
    await expectFrame(browser, 'canvas pixels equal the headless screenshot', join(tmp, 'form.png'), 'form');

    await play(browser, origin, `click ${START[0]} ${START[1]}\n`);
    await until('the end of the run', () => browser.evaluate(`installerPage.state === 'ended'`), 60000);
    const end = await browser.evaluate('installerPage');
    check(end.exitCode === 1, 'the page run installs', `exit code ${end.exitCode}`);
    const installed = await browser.evaluate(`document.getElementById('status').textContent`);
    check(installed === 'PLV3 was installed into C:\\WEB (exit code 1).', 'the end of an installation in words', installed);
    check(end.console.at(-1) === CLOSING, 'the closing line', JSON.stringify(end.console));
    // The DOS screen as the window shows it: the headless run's text screen
    // (640 x 400) centred on black.
    const text = readPng(join(tmp, 'text-screen.png'));
    const screen = Buffer.alloc(640 * 480 * 3);
    text.rgb.copy(screen, ((480 - text.height) / 2) * 640 * 3);
    writePng(join(tmp, 'text-screen-canvas.png'), 640, 480, screen);
    check(text.width === 640 && text.height === 400, 'the headless text screen is 640 x 400', `${text.width} x ${text.height}`);
    await expectFrame(browser, 'the DOS screen after the run', join(tmp, 'text-screen-canvas.png'), 'text-screen', 2000);
    // The run as the page recorded it, as "Save recording" gives it.
    const recording = await browser.evaluate(`(() => { if (document.getElementById('save-recording').hidden) return null;
      const u = installerPage.recording();
      let s = ''; for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode(...u.subarray(i, i + 0x8000));
      return btoa(s);
    })()`);
    if (check(recording !== null, 'the page offers "Save recording" at the end'))
      compareRecordings(Buffer.from(recording, 'base64'), fs.readFileSync(join(tmp, 'full.gif')));

    const drive = await downloadDrive(browser, download);
    const headlessDrive = readTree(full.c);
    check(sameTree(drive, headlessDrive) === '', "the page's C: equals the headless run's", sameTree(drive, headlessDrive));

    const autoexec = Buffer.from(drive.get('AUTOEXEC.BAT') || []).toString('latin1');
    check(autoexec === '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\WEB;C:\\DOS\r\n', 'AUTOEXEC.BAT changed', JSON.stringify(autoexec));
    check(same(drive.get('AUTOEXEC.BAK'), Buffer.from(AUTOEXEC)), 'AUTOEXEC.BAK keeps the old one');
    for (const [packed, name] of Object.entries(PRODUCT)) {
      const out = join(tmp, name);
      execFileSync(krmpackExe, ['unpack', join(mediumDir, packed), out]);
      const want = fs.readFileSync(out);
      if (name === 'EINSTELL.KRX') want.write('C:\\PLV3\\KRM_AICO\0', 21, 'latin1');
      check(same(drive.get('WEB/' + name), want), `WEB/${name} is the product's`);
    }
    const icons = fs.readdirSync(join(mediumDir, 'KRM_AICO')).sort();
    const copied = [...drive.keys()].filter((n) => n.startsWith('PLV3/KRM_AICO/') && !n.endsWith('/')).map((n) => n.slice(14)).sort();
    check(icons.length > 0 && JSON.stringify(copied) === JSON.stringify(icons), 'the icons copied', copied.join(' '));
    for (const icon of icons) check(same(drive.get('PLV3/KRM_AICO/' + icon), fs.readFileSync(join(mediumDir, 'KRM_AICO', icon))), `icon ${icon}`);
    // The icons keep the medium's dates; the zip holds them to 2 s.
    const dated = icons.filter((icon) => Math.abs(drive.dates.get('PLV3/KRM_AICO/' + icon) - fs.statSync(join(mediumDir, 'KRM_AICO', icon)).mtimeMs) <= 2000);
    check(dated.length === icons.length, "C:'s zip keeps the icons' dates", `dated: ${dated.join(' ')}`);

    // Run again, then a zip of the medium without WAIT.CO~ picked while that
    // run waits: the new run's Start fails with the error and its sound, and
    // Esc ends it, as headless on the same medium. The zip's entry that
    // climbs out of the medium's folder onto C: is left out.
    const broken = join(tmp, 'broken');
    fs.cpSync(mediumDir, broken, { recursive: true });
    fs.rmSync(join(broken, 'WAIT.CO~'));
    const failing = headless(tmp, 'failing', 'key Alt+S\n',
      ['--screenshot', join(tmp, 'failing.png'), '--tones', join(tmp, 'failing.tones')], broken);
    const tones = fs.readFileSync(join(tmp, 'failing.tones'), 'utf8').trim().split('\n').map((l) => +l.split(' ')[1]);
    check(failing.code === 3 && tones.length > 0, 'headless start on a broken medium fails and sounds', `exit code ${failing.code}`);
    const entries = {};
    for (const [name, bytes] of readTree(broken)) if (bytes) entries['disk1/' + name] = bytes;
    entries['disk1/../C/AUTOEXEC.BAT'] = Buffer.from('PATH C:\\ELSEWHERE\r\n');
    fs.writeFileSync(join(tmp, 'broken.zip'), zipSync(entries));
    const aborted = headless(tmp, 'aborted', 'key Alt+S\nwait 500\nkey Esc\n', [], broken);
    check(aborted.code === 0, 'headless Esc after the failed start ends the run', `exit code ${aborted.code}`);

    await browser.evaluate(`document.getElementById('again').click()`);
    await until('the form again', () => browser.evaluate('installerPage.formShownMs'), 10000);

    // C: lasts in the browser's storage: after a reload the page offers the
    // same C:. Empty C: asks first; declined, C: stays, accepted, it is
    // empty but for AUTOEXEC.BAT.
    await until('C: kept', () => browser.evaluate('installerPage.stored > 0'), 5000);
    await browser.page('Page.reload', {});
    await until('the form after the reload', () => browser.evaluate('window.installerPage && installerPage.formShownMs'), 10000);
    const reloaded = await downloadDrive(browser, download);
    check(sameTree(reloaded, headlessDrive) === '', 'C: survives a reload', sameTree(reloaded, headlessDrive));
    const emptyC = async (accept) => {
      const asked = browser.pageEvent('Page.javascriptDialogOpening');
      const clicked = browser.evaluate(`document.getElementById('empty-c').click()`);
      const dialog = await Promise.race([asked, sleep(5000).then(() => null)]);
      if (dialog) await browser.page('Page.handleJavaScriptDialog', { accept });
      await clicked;
      return dialog;
    };
    const declined = await emptyC(false);
    check(declined && declined.type === 'confirm', 'Empty C: asks first', JSON.stringify(declined));
    const kept = await downloadDrive(browser, download);
    check(sameTree(kept, headlessDrive) === '', 'Empty C: declined keeps C:', sameTree(kept, headlessDrive));
    await emptyC(true);
    await until('the form on an empty C:', () => browser.evaluate('installerPage.formShownMs'), 10000);
    const emptied = await downloadDrive(browser, download);
    check(sameTree(emptied, new Map([['AUTOEXEC.BAT', Buffer.from(AUTOEXEC)]])) === '', 'Empty C: leaves AUTOEXEC.BAT only',
      [...emptied.keys()].join(' '));
    await pickMedium(browser, '#pick-zip', join(tmp, 'broken.zip'), 'broken.zip');
    await play(browser, origin, 'key Alt+S\n');
    await expectFrame(browser, 'the picked medium fails as headless', join(tmp, 'failing.png'), 'failing');
    // The sound follows the message; it has ended when the speaker is off.
    const played = (await until('the sound', () => browser.evaluate('installerPage.tones.at(-1) === 0 && installerPage.tones'), 5000)).filter((hz) => hz);
    check(JSON.stringify(played) === JSON.stringify(tones), 'the speaker plays the headless tones', played.join(' '));
    await play(browser, origin, 'key Esc\n');
    await until('the end of the aborted run', () => browser.evaluate(`installerPage.state === 'ended'`), 10000);
    check(await browser.evaluate('installerPage.exitCode') === 0, 'Esc ends the page run');
    const left = await browser.evaluate(`document.getElementById('status').textContent`);
    check(left === 'The installer ended without installing (exit code 0).', 'the end without installing in words', left);
    const leftDrive = await downloadDrive(browser, download), leftHeadless = readTree(aborted.c);
    check(sameTree(leftDrive, leftHeadless) === '', "the aborted page run's C: equals the headless run's", sameTree(leftDrive, leftHeadless));

    // The medium's folder picked: the form as headless shows it untouched.
    await pickMedium(browser, '#pick-folder', mediumDir, 'medium');
    await expectFrame(browser, 'the picked folder shows the form', join(tmp, 'untouched.png'), 'folder');

    // The keys of a German layout type its characters, and the keypad's 7
    // with NumLock off is Home: the field as headless with the same text.
    const typedDe = headless(tmp, 'typed-de', 'key i\ntype d:yz-\nkey Home\ntype x\nkey Tab\nmove 300 300\n',
      ['--screenshot', join(tmp, 'typed-de.png')]);
    check(typedDe.code === 3, 'headless typing run waits for more input', `exit code ${typedDe.code}`);
    await play(browser, origin, 'key i\ntype-de d:yz-\nkey Numpad7\ntype x\nkey Tab\nmove 300 300\n');
    await expectFrame(browser, 'a German layout and the keypad type as headless', join(tmp, 'typed-de.png'), 'typed-de');

    // Keys typed while the abort button is held fill the PC's 15-key buffer;
    // the rest are dropped with the BIOS's beep and never hold up the
    // release, which aborts the installation.
    await play(browser, origin, `move 555 50\ndown\nwait 100\ntype ${'x'.repeat(30)}\nwait 300\nup\n`);
    const flooded = await until('the end of the flooded run', () => browser.evaluate(
      `installerPage.state === 'ended' && installerPage`), 10000).catch(() => null);
    check(flooded && flooded.exitCode === 0, 'a key flood never holds up the button release', JSON.stringify(flooded));
    const beep = flooded ? flooded.tones.indexOf(1000) : -1;
    check(beep >= 0 && flooded.tones.indexOf(0, beep) > beep, 'the full buffer beeps, and the beep ends',
      JSON.stringify(flooded && flooded.tones));

    // A German layout types a program directory with an umlaut, and the run
    // installs into it: the page's C: equals a headless run's, its folder
    // named in UTF-8, AUTOEXEC.BAT with the code page 437 byte of the name.
    const umlaut = headless(tmp, 'umlaut', 'key i\ntype C:\\PRODUKTE\\GRÜN\nkey Tab\nkey Alt+S\n');
    check(umlaut.code === 1, 'headless run installs into C:\\PRODUKTE\\GRÜN', `exit code ${umlaut.code}`);
    await emptyC(true);  // C: lasts from run to run: this one starts as the headless run's
    await until('the form for the umlaut', () => browser.evaluate('installerPage.formShownMs'), 10000);
    await play(browser, origin, 'key i\ntype-de C:\\PRODUKTE\\GRÜN\nkey Tab\nkey Alt+S\n');
    await until('the end of the umlaut run', () => browser.evaluate(`installerPage.state === 'ended'`), 60000);
    check(await browser.evaluate('installerPage.exitCode') === 1, 'the page run installs into C:\\PRODUKTE\\GRÜN');
    const umlautDrive = await downloadDrive(browser, download), umlautHeadless = readTree(umlaut.c);
    check(sameTree(umlautDrive, umlautHeadless) === '' && umlautDrive.has('PRODUKTE/GRÜN/KRM.BAT'),
      "the umlaut run's C: equals the headless run's", sameTree(umlautDrive, umlautHeadless) || [...umlautDrive.keys()].join(' '));
    const path = Buffer.from(umlautDrive.get('AUTOEXEC.BAT') || []).toString('latin1');
    check(path === '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\PRODUKTE\\GR\x9aN;C:\\DOS\r\n', 'AUTOEXEC.BAT in code page 437', JSON.stringify(path));

    // A folder dropped on the page is read as the installer opens its
    // files: the run installs as the headless one does.
    const dropped = join(tmp, 'dropped');
    fs.cpSync(mediumDir, dropped, { recursive: true, preserveTimestamps: true });
    await emptyC(true);
    await until('the form on an empty C:', () => browser.evaluate('installerPage.formShownMs'), 10000);
    await pickMedium(browser, 'drop', dropped, 'dropped');
    await play(browser, origin, formScript + `wait 500\nclick ${START[0]} ${START[1]}\n`);
    await until('the end of the dropped run', () => browser.evaluate(`installerPage.state === 'ended'`), 60000);
    const droppedWords = await status(browser);
    check(droppedWords === 'PLV3 was installed into C:\\WEB (exit code 1).', 'a dropped folder installs', droppedWords);
    const droppedDrive = await downloadDrive(browser, download);
    check(sameTree(droppedDrive, headlessDrive) === '', "the dropped folder's C: equals the headless run's", sameTree(droppedDrive, headlessDrive));
    const droppedIcons = icons.filter((icon) =>
      Math.abs(droppedDrive.dates.get('PLV3/KRM_AICO/' + icon) - fs.statSync(join(dropped, 'KRM_AICO', icon)).mtimeMs) <= 2000);
    check(droppedIcons.length === icons.length, "the dropped folder's icons keep their dates", `dated: ${droppedIcons.join(' ')}`);
    // A file that changed or vanished after the pick is never read as it
    // is now: the installer's open of it fails, and the page says why.
    const afterPick = [
      ['drop', 'vanished', (file) => fs.rmSync(file)],
      ['#pick-folder', 'changed', (file) => fs.appendFileSync(file, 'x')],
    ];
    for (const [selector, name, change] of afterPick) {
      fs.cpSync(mediumDir, join(tmp, name), { recursive: true });
      await pickMedium(browser, selector, join(tmp, name), name);
      change(join(tmp, name, 'WAIT.CO~'));
      await play(browser, origin, 'key Alt+S\n');
      const said = await until(`the news of ${name}`, async () => {
        const words = await status(browser);
        return words !== 'Running' && words;
      }, 10000).catch(() => status(browser));
      check(new RegExp(`^${name} changed since it was picked: WAIT\\.CO~ (cannot be read \\(.+\\)|changed since it was picked); pick it again\\.$`).test(said),
        `a file that ${name} after the pick gives a clear message`, said);
      await play(browser, origin, 'key Esc\n');
      const ended = await until(`the end of ${name}`, () => browser.evaluate(`installerPage.state === 'ended'`), 10000).catch(() => false);
      const endWords = await status(browser);
      check(ended && endWords.startsWith('The installer ended without installing (exit code 0). Note: ' + name + ' changed since'),
        `the end of the ${name} run keeps the note`, endWords);
    }

    const url = `http://127.0.0.1:${server.address().port}/`;
    const opened = headless(tmp, 'opened', 'key i\n', ['--screenshot', join(tmp, 'opened.png')]);
    check(opened.code === 3, 'headless run with the line opened', `exit code ${opened.code}`);
    await keys(browser, origin, join(tmp, 'opened.png'));
    await sizes(browser, url);
    await touch(browser, url);
    await media(browser, url, tmp, broken);
    await links(browser, url, tmp, download);
    await tidy(browser, url);
    await quiet(browser, url, origin);
    await compressed(server);
    await offline(browser, server, url);
    check(server.missing.length === 0, 'the page asks for no file it lacks', server.missing.join(' '));
  } finally {
    if (browser) await browser.close();
    server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().then(
  () => {
    console.log(`browser: ${passes} passed, ${failures} failed`);
    process.exit(failures ? 1 : 0);
  },
  (e) => {
    console.log(`FAIL ${e.message}`);
    console.log(`browser: ${passes} passed, ${failures + 1} failed`);
    process.exit(1);
  });

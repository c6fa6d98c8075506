// The page in headless chromium against the headless front end.
//
// The form script (form.script) runs twice: headless, whose --screenshot is
// the expected frame, and in the page, typed and moved through the DevTools
// protocol; the canvas's own 640 x 480 pixels must equal that frame. Then
// Start is pressed with the mouse, the run ends, and the C: drive the page
// offers as a zip must equal the C: of the same run headless, with
// AUTOEXEC.BAT changed, the six product files as the medium's packed files
// unpack, and the icons copied. Then Run again, a zip of a broken medium
// picked (its error screen and sound as headless), the medium's folder
// picked (its form as headless), and a key flood while a button is held.
//
// node page_test.mjs --build BUILD_WEB --native BUILD [--chromium PATH]
// Failure images go to BUILD_WEB/web/page-test/.
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import * as fs from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './browser.mjs';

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
const GERMAN = { y: ['KeyZ'], z: ['KeyY'], '-': ['Slash'], ':': ['Period', true] };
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
    const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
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
  const zip = unzipSync(fs.readFileSync(join(folder, progress.guid)));
  return new Map(Object.entries(zip).map(([name, bytes]) => [name, name.endsWith('/') ? null : bytes]));
}

// A medium given to the page's file input; its run has shown the form.
async function pickMedium(browser, selector, path, name) {
  const { root } = await browser.page('DOM.getDocument');
  const { nodeId } = await browser.page('DOM.querySelector', { nodeId: root.nodeId, selector });
  await browser.page('DOM.setFileInputFiles', { nodeId, files: [path] });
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

async function main() {
  const tmp = fs.mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'page-test-'));
  const server = await serve(pageDir);
  let browser;
  try {
    const form = headless(tmp, 'form', formScript, ['--screenshot', join(tmp, 'form.png')]);
    check(form.code === 3, 'headless form run waits for more input', `exit code ${form.code}`);
    // Start pressed once the form has taken the keys, as in the page.
    const full = headless(tmp, 'full', formScript + `wait 500\nclick ${START[0]} ${START[1]}\n`,
      ['--text-screen', join(tmp, 'text-screen.png')]);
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
    check(end.console.at(-1) === CLOSING, 'the closing line', JSON.stringify(end.console));
    // The DOS screen as the window shows it: the headless run's text screen
    // (640 x 400) centred on black.
    const text = readPng(join(tmp, 'text-screen.png'));
    const screen = Buffer.alloc(640 * 480 * 3);
    text.rgb.copy(screen, ((480 - text.height) / 2) * 640 * 3);
    writePng(join(tmp, 'text-screen-canvas.png'), 640, 480, screen);
    check(text.width === 640 && text.height === 400, 'the headless text screen is 640 x 400', `${text.width} x ${text.height}`);
    await expectFrame(browser, 'the DOS screen after the run', join(tmp, 'text-screen-canvas.png'), 'text-screen', 2000);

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
    const left = await downloadDrive(browser, download), leftHeadless = readTree(aborted.c);
    check(sameTree(left, leftHeadless) === '', "the aborted page run's C: equals the headless run's", sameTree(left, leftHeadless));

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

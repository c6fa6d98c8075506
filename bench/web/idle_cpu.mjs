// CPU of the page while the installer waits for the user: at the form with
// nothing happening, and with the cursor blinking in the program directory
// line. The goal is at most 0.5 % of a core at the form and 1 % while a
// line is edited.
//
// The figure is the page's renderer: the CPU time of every thread of the
// renderer processes that chromium did not start for its own user interface
// (--top-chrome-webui, which wakes up by itself some 20 s after the start),
// in nanoseconds from /proc/PID/task/TID/schedstat, read every 250 ms so
// that a thread that ends loses at most that much. Beside it, in brackets:
// the old figure (every renderer process as chromium's SystemInfo counts it,
// in 10 ms ticks, chromium's own included), chromium's own renderer, and the
// GPU process, which composites the page's frames.
//
// node bench/web/idle_cpu.mjs [--build build-web] [--seconds 10] [--chromium PATH] [--blank]
// --blank measures a blank page first (chromium's own idle cost); it moves
// the later windows 17 s on, so their old figures are no longer comparable.
// Linux only (/proc). Run after web/build.sh.
import { readFileSync, readdirSync } from 'node:fs';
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

// The processes to watch, by kind: 'page', 'own' (chromium's own renderer)
// or 'gpu', each with the CPU seconds chromium counts for it.
async function processes() {
  const { processInfo } = await browser.send('SystemInfo.getProcessInfo');
  return processInfo.flatMap(({ type, id, cpuTime }) => {
    if (type === 'GPU') return [{ id, kind: 'gpu', cpuTime }];
    if (type !== 'renderer') return [];
    // Chromium writes its title over the arguments: blanks part them too.
    let own = false;
    try {
      own = readFileSync(`/proc/${id}/cmdline`, 'utf8').split(/[\0 ]/).includes('--top-chrome-webui');
    } catch {}  // it has ended
    return [{ id, kind: own ? 'own' : 'page', cpuTime }];
  });
}

// Each thread's CPU nanoseconds so far, by "pid/tid", of those processes.
function threadTimes(procs) {
  const times = new Map();
  for (const { id } of procs) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${id}/task`);
    } catch {}  // it has ended
    for (const tid of tids)
      try {
        times.set(`${id}/${tid}`, Number(readFileSync(`/proc/${id}/task/${tid}/schedstat`, 'utf8').split(' ')[0]));
      } catch {}  // the thread has ended
  }
  return times;
}

const percent = (cpuSeconds, wall) => ((100 * cpuSeconds) / wall).toFixed(2) + ' %';

async function measure(name) {
  await sleep(2000);  // settled
  const before = await processes(), w0 = Date.now();
  const kindOf = new Map(before.map((p) => [String(p.id), p.kind]));
  const used = { page: 0, own: 0, gpu: 0 };
  let last = threadTimes(before);
  for (const end = w0 + seconds * 1000; Date.now() < end; ) {
    await sleep(Math.min(250, end - Date.now()));
    const procs = await processes();
    for (const p of procs) kindOf.set(String(p.id), p.kind);
    const now = threadTimes(procs);
    // A thread first seen now began within the window: all its time counts.
    for (const [key, ns] of now) used[kindOf.get(key.split('/')[0])] += (ns - (last.get(key) ?? 0)) / 1e9;
    last = now;
  }
  const wall = (Date.now() - w0) / 1000, after = await processes();
  const renderers = (procs) => procs.filter((p) => p.kind !== 'gpu').reduce((sum, p) => sum + p.cpuTime, 0);
  const old = renderers(after) - renderers(before);
  console.log(`${(name + ':').padEnd(36)} ${percent(used.page, wall).padStart(7)} of one core (${used.page.toFixed(3)} s in ${wall.toFixed(1)} s;` +
    ` old figure ${percent(old, wall)}, chromium's own renderer ${percent(used.own, wall)}, GPU process ${percent(used.gpu, wall)})`);
}
try {
  if (process.argv.includes('--blank')) await measure('a blank page');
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

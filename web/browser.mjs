// The browser for the page's test and benchmark: a static server on the
// loopback for the page's folder (also what web/serve.sh serves with), and a small DevTools-protocol client:
// chromium headless started with --remote-debugging-pipe (messages on fds 3
// and 4, each closed by a NUL), one page attached in flat mode.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';

// Serves the folder root at http://127.0.0.1:PORT/ (port 0: a free one, as
// server.address().port says), and extra files (URL path -> host file). A file with FILE.gz beside it
// goes out as that, to a client that takes gzip. server.missing lists the
// paths asked for in vain.
export function serve(root, { extra = {}, port = 0 } = {}) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.zip': 'application/zip',
    '.ico': 'image/x-icon' };
  const missing = [];
  const server = createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const path = extra[url] || join(root, url);
    const file = path.endsWith('/') ? join(path, 'index.html') : path;
    if (!(extra[url] || file.startsWith(root)) || !existsSync(file) || statSync(file).isDirectory()) {
      missing.push(url);
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': types[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache', Vary: 'Accept-Encoding' };
    const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '') && existsSync(file + '.gz');
    if (gzip) headers['Content-Encoding'] = 'gzip';
    res.writeHead(200, headers);
    res.end(readFileSync(gzip ? file + '.gz' : file));
  });
  server.missing = missing;
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

// Chromium headless with one page; the page's console lines and exceptions
// go to log.
export async function launch({ chromium = 'chromium', width = 800, height = 700, log = () => {} } = {}) {
  const profile = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'page-test-profile-'));
  const args = [
    '--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--remote-debugging-pipe', `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
    '--force-device-scale-factor=1', '--autoplay-policy=no-user-gesture-required', 'about:blank',
  ];
  // A process group of its own, so that closing ends every process it started.
  const child = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
  child.stderr.on('data', () => {});
  const toBrowser = child.stdio[3], fromBrowser = child.stdio[4];
  let nextId = 1, buffered = '';
  const waiting = new Map(), listeners = [];
  const exited = new Promise((resolve) => child.on('exit', resolve));
  fromBrowser.on('data', (chunk) => {
    buffered += chunk.toString('utf8');
    for (let end; (end = buffered.indexOf('\0')) >= 0; ) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      if (message.id && waiting.has(message.id)) {
        const { resolve, reject, method } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const l of [...listeners]) l(message);
      }
    }
  });
  const send = (method, params = {}, sessionId) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject, method });
      toBrowser.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });
  // The next event of that name (in that session) for which test holds.
  const event = (method, test = () => true, sessionId) =>
    new Promise((resolve) => {
      const l = (m) => {
        if (m.method !== method || (sessionId && m.sessionId !== sessionId) || !test(m.params)) return;
        listeners.splice(listeners.indexOf(l), 1);
        resolve(m.params);
      };
      listeners.push(l);
    });

  const { targetInfos } = await send('Target.getTargets');
  const target = targetInfos.find((t) => t.type === 'page');
  const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
  const page = (method, params) => send(method, params, sessionId);
  listeners.push((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === 'Runtime.consoleAPICalled') log('console: ' + m.params.args.map((a) => a.value ?? a.description).join(' '));
    if (m.method === 'Runtime.exceptionThrown') log('exception: ' + JSON.stringify(m.params.exceptionDetails));
  });
  await page('Page.enable');
  await page('Runtime.enable');

  return {
    send,
    page,
    pageEvent: (method, test) => event(method, test, sessionId),
    browserEvent: (method, test) => event(method, test),
    // The value of a page expression (promises awaited).
    async evaluate(expression) {
      const r = await page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
      return r.result.value;
    },
    // Closes the browser (ended for good after 5 s) and removes its profile.
    async close() {
      send('Browser.close').catch(() => {});
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {}  // the group has ended
      await exited;
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

// A medium for the page (at path): given to the file input of that
// selector, or dropped on the page ('drop').
export async function giveMedium(browser, selector, path) {
  if (selector === 'drop') {
    const data = { items: [], files: [path], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await browser.page('Input.dispatchDragEvent', { type, x: 320, y: 240, data });
    return;
  }
  const { root } = await browser.page('DOM.getDocument');
  const { nodeId } = await browser.page('DOM.querySelector', { nodeId: root.nodeId, selector });
  await browser.page('DOM.setFileInputFiles', { nodeId, files: [path] });
}

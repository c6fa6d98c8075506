'use strict';
// The page around the installer: it reads the medium (the demo medium, a
// folder or zip the user picks, or ?medium=URL), runs the installer on it,
// feeds it keyboard, mouse and touch, plays its speaker, and keeps drive C:
// in the browser's storage between runs and reloads.
//
// window.installerPage tells how the run goes (for the browser test):
// state 'loading', 'running', 'ended' or 'refused', formShownMs (time from
// the page's start until the form was drawn), exitCode, console (the
// program's lines), tones (the speaker's frequencies as set, 0 for off),
// skipped (files of the medium left out), stored (times C: was saved),
// runs (runs started), frames (times the canvas was drawn), pixels()
// giving what the canvas shows as RGBA, and recording() giving the last
// run's recording as a GIF (bytes).
(() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  // Drawn through an OffscreenCanvas where the browser has one: its frames
  // skip the page's own painting, which halves the cost of a blinking cursor.
  const screen = (canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas).getContext('2d', { alpha: false });
  // The PC screen's size in pixels, as the canvas element is made.
  const WIDTH = canvas.width, HEIGHT = canvas.height;
  const statusText = $('status');
  const mediumText = $('medium');
  const download = $('download');
  const again = $('again');
  const saveRecording = $('save-recording');
  const params = new URLSearchParams(location.search);
  const page = (window.installerPage = { state: 'loading', formShownMs: null, exitCode: null, console: [], tones: [], skipped: 0, stored: 0, runs: 0, frames: 0 });
  const say = (text) => (statusText.textContent = text);
  page.pixels = () => screen.getImageData(0, 0, WIDTH, HEIGHT).data;

  const AUTOEXEC = '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n';
  // The most a medium's files may take once read; a larger one is refused.
  const MEDIUM_LIMIT = 256 * 1024 * 1024;
  const MIB = 1024 * 1024;
  // A DOS path of a medium's file ("A:\DIR\FILE.EXT") longer than this
  // cannot be reached; such files are left out.
  const DOS_PATH_MAX = 79;
  // The longest the page works at a stretch while it reads or writes files.
  const SLICE_MS = 40;
  const breather = () => new Promise((resolve) => setTimeout(resolve, 0));

  // PC make codes by KeyboardEvent.code, and the shift flag of each modifier.
  const MAKE = {
    Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, BracketLeft: 0x1a,
    BracketRight: 0x1b, Enter: 0x1c, NumpadEnter: 0x1c, ControlLeft: 0x1d, ControlRight: 0x1d,
    Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, Comma: 0x33,
    Period: 0x34, Slash: 0x35, ShiftRight: 0x36, AltLeft: 0x38, AltRight: 0x38, Space: 0x39,
    Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d, End: 0x4f,
    ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53, NumLock: 0x45, IntlBackslash: 0x56,
    Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c,
    Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52,
    NumpadDecimal: 0x53, NumpadMultiply: 0x37, NumpadDivide: 0x35,
  };
  [...'1234567890'].forEach((d, i) => (MAKE['Digit' + d] = 0x02 + i));
  [['QWERTYUIOP', 0x10], ['ASDFGHJKL', 0x1e], ['ZXCVBNM', 0x2c]].forEach(([row, first]) =>
    [...row].forEach((c, i) => (MAKE['Key' + c] = first + i)));
  for (let i = 1; i <= 10; ++i) MAKE['F' + i] = 0x3a + i;
  const MODIFIER = { ShiftRight: 0x01, ShiftLeft: 0x02, ControlLeft: 0x04, ControlRight: 0x04, AltLeft: 0x08, AltRight: 0x08 };

  const held = new Set();
  const shiftFlags = () => [...held].reduce((f, code) => f | MODIFIER[code], 0);

  // ---- Speaker: a square wave, silent until the first key or click ----------
  let audio;  // undefined: not made yet; null: the browser has no audio
  function audioContext() {
    if (audio === undefined) {
      try {
        const context = new AudioContext();
        const wave = context.createOscillator();
        const level = context.createGain();
        wave.type = 'square';
        level.gain.value = 0;
        wave.connect(level).connect(context.destination);
        wave.start();
        audio = { context, wave, level };
      } catch (e) {
        console.warn('no sound: ' + e);
        audio = null;
      }
    }
    return audio;
  }
  // The audio thread runs only while the speaker sounds, and a second after
  // (a silent running context still costs a share of a core).
  let rest = null;
  function sounding(on) {
    clearTimeout(rest);
    if (on) audio.context.resume();
    else rest = setTimeout(() => audio.context.suspend(), 1000);
  }
  function speaker(hz) {
    if (!audioContext()) return;
    const { context, wave, level } = audio;
    sounding(hz !== 0);
    const t = context.currentTime;
    if (hz) wave.frequency.setValueAtTime(hz, t);
    level.gain.setValueAtTime(hz ? 0.06 : 0, t);
  }
  // A key or click lets the page sound from then on.
  const resumeAudio = () => {
    if (audio === undefined && audioContext()) sounding(false);
  };

  // ---- Files: { path, data, mtime } records, a folder's data null ----------
  // A picked medium's file has no data but its size and read() giving its
  // bytes: it is written as a placeholder of that size, which cannot be
  // opened until the front end brings it in (bringIn below, before every
  // open of a host file); pending keeps what that takes by its node (a
  // rename keeps it).
  const EIO = 29;  // the file system's errno for a read fault
  // Writes the records below root, folders made once each, a slice at a
  // time; the dates are kept.
  async function writeTree(FS, root, records, pending) {
    const made = new Set([root]);
    const folder = (dir) => {
      if (made.has(dir)) return;
      folder(dir.slice(0, dir.lastIndexOf('/')));
      FS.mkdir(dir);
      made.add(dir);
    };
    let slice = performance.now(), locked = null;
    for (const record of records) {
      const { path, data, mtime } = record, full = root + '/' + path;
      folder(data === null ? full : full.slice(0, full.lastIndexOf('/')));
      if (record.read) {
        const node = FS.create(full, 0o644), ops = node.stream_ops;
        node.usedBytes = record.size;  // what stat and a search report
        node.timestamp = mtime;  // as FS.utime sets it, without a second lookup of the path
        node.stream_ops = locked = locked || { ...ops, open: () => { throw new FS.ErrnoError(EIO); } };
        pending.set(node, { node, ops, record });
      } else {
        if (data !== null) FS.writeFile(full, data);
        if (mtime) FS.utime(full, mtime, mtime);
      }
      if (performance.now() - slice > SLICE_MS) {
        await breather();
        slice = performance.now();
      }
    }
  }

  // Reads a placeholder's bytes into it: 0, or an Error when the file is
  // gone or not as it was listed.
  async function bringIn(lazy) {
    const { node, ops, record } = lazy;
    let data;
    try {
      data = await record.read();
    } catch (e) {
      return new Error(`${record.path} cannot be read (${e.message})`);
    }
    if (data.length !== record.size) return new Error(`${record.path} changed since it was picked`);
    node.stream_ops = ops;
    node.contents = data;
    node.usedBytes = data.length;
    return 0;
  }

  // Every file and folder below root, folders before what they hold.
  function readTree(FS, root) {
    const records = [];
    (function walk(dir, prefix) {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name, stat = FS.stat(path);
        const isDir = FS.isDir(stat.mode);
        records.push({ path: prefix + name, data: isDir ? null : FS.readFile(path), mtime: stat.mtime.getTime() });
        if (isDir) walk(path, prefix + name + '/');
      }
    })(root, '');
    return records;
  }

  function zipRecords(records) {
    const entries = {};
    for (const { path, data, mtime } of records)
      entries[data === null ? path + '/' : path] = [data || new Uint8Array(0), { mtime: new Date(mtime) }];
    return fflate.zipSync(entries, { level: 6 });
  }

  // ---- Zip files -----------------------------------------------------------------
  // The entries of a zip from its central directory: name, size (as stored),
  // originalSize, mtime (ms), and read() giving its bytes. Throws an Error
  // saying what is wrong with it.
  function zipEntries(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const u16 = (at) => view.getUint16(at, true), u32 = (at) => view.getUint32(at, true);
    const u64 = (at) => u32(at) + u32(at + 4) * 0x100000000;
    let end = bytes.length - 22;
    while (end >= 0 && u32(end) !== 0x06054b50) {
      if (bytes.length - end > 65557) end = 0;
      --end;
    }
    if (end < 0) throw new Error('it is no zip file (it has no central directory)');
    let count = u16(end + 10), at = u32(end + 16);
    if ((count === 0xffff || at === 0xffffffff) && end >= 20 && u32(end - 20) === 0x07064b50) {
      const end64 = u64(end - 12);
      if (end64 + 56 > bytes.length || u32(end64) !== 0x06064b50) throw new Error('its ZIP64 end record is damaged');
      count = u64(end64 + 32);
      at = u64(end64 + 48);
    }
    const utf8 = new TextDecoder(), latin1 = new TextDecoder('latin1');
    const entries = [];
    for (let i = 0; i < count; ++i) {
      if (at + 46 > bytes.length || u32(at) !== 0x02014b50) throw new Error('its central directory is damaged');
      const flags = u16(at + 8), method = u16(at + 10), time = u16(at + 12), date = u16(at + 14);
      let size = u32(at + 20), originalSize = u32(at + 24), local = u32(at + 42);
      const nameLength = u16(at + 28), extraLength = u16(at + 30), commentLength = u16(at + 32);
      const nameBytes = bytes.subarray(at + 46, at + 46 + nameLength);
      const name = (flags & 0x800 ? utf8 : latin1).decode(nameBytes);
      // ZIP64: the fields that overflow follow in the extra field 1.
      for (let x = at + 46 + nameLength, xEnd = x + extraLength; x + 4 <= xEnd; x += 4 + u16(x + 2)) {
        if (u16(x) !== 1) continue;
        let field = x + 4;
        if (originalSize === 0xffffffff) (originalSize = u64(field)), (field += 8);
        if (size === 0xffffffff) (size = u64(field)), (field += 8);
        if (local === 0xffffffff) local = u64(field);
      }
      at += 46 + nameLength + extraLength + commentLength;
      const mtime = new Date(1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2).getTime();
      const read = () => {
        if (flags & 1) throw new Error(`${name} is encrypted`);
        if (method !== 0 && method !== 8) throw new Error(`${name} is packed with method ${method}, which the page cannot unpack`);
        if (local + 30 > bytes.length || u32(local) !== 0x04034b50) throw new Error(`the entry ${name} is damaged`);
        const start = local + 30 + u16(local + 26) + u16(local + 28);
        if (start + size > bytes.length) throw new Error(`the entry ${name} is cut short`);
        return inflateEntry(name, method, bytes.subarray(start, start + size), originalSize);
      };
      entries.push({ path: name, size: originalSize, mtime, read });
    }
    return entries;
  }

  // An entry's bytes, unpacked a piece at a time (a piece inflates to at
  // most about 1 MB) with a breather between slices; it must come to its size.
  async function inflateEntry(name, method, packed, size) {
    if (method === 0) {
      if (packed.length !== size) throw new Error(`the entry ${name} is damaged`);
      return packed.slice();
    }
    const out = new Uint8Array(size);
    let filled = 0, ended = false;
    const inflater = new fflate.Inflate((chunk, final) => {
      if (filled + chunk.length > size) throw new Error(`the entry ${name} unpacks to more than its stated ${size} bytes`);
      out.set(chunk, filled);
      filled += chunk.length;
      ended = ended || final;
    });
    const PIECE = 1024;
    let slice = performance.now();
    for (let at = 0; at < packed.length; at += PIECE) {
      try {
        inflater.push(packed.subarray(at, at + PIECE), at + PIECE >= packed.length);
      } catch (e) {
        throw new Error(e.message.startsWith('the entry') ? e.message : `the entry ${name} is damaged (${e.message})`);
      }
      if (performance.now() - slice > SLICE_MS) {
        await breather();
        slice = performance.now();
      }
    }
    if (!ended || filled !== size) throw new Error(`the entry ${name} is damaged (it unpacks to ${filled} of ${size} bytes)`);
    return out;
  }

  // ---- Media -----------------------------------------------------------------------
  // What of a picked medium the installer can use, as records, from
  // candidates { path, size, mtime, read() }. A picked folder's file has
  // look() instead of size and mtime, giving them (or a promise of them):
  // such files are looked at a batch at a time and read only when the
  // installer opens them. The root is the shallowest folder that holds
  // IOVL.RES (else the top of what was picked), and a file is used when a
  // DOS path reaches it. A path with an empty, '.' or '..' part is left
  // out: nothing of a medium lands outside A:. Throws an Error saying why
  // the medium cannot be used; progress(done, total) is told as the files
  // are looked at or read; cancelled() ends the reading early (null).
  async function readMedium(candidates, progress, cancelled) {
    const plain = (path) => path.split('/').every((part) => part !== '' && part !== '.' && part !== '..');
    const files = candidates.filter((c) => !c.path.endsWith('/') && plain(c.path));
    let root = null;
    for (const { path } of files)
      if (/(^|\/)iovl\.res$/i.test(path) && (root === null || path.length - 8 < root.length)) root = path.slice(0, -8);
    root = root || '';
    const used = [], folders = new Set();
    let skipped = 0;
    for (const file of files) {
      if (!file.path.startsWith(root)) continue;
      const path = file.path.slice(root.length), parts = path.split('/');
      if (dosLength(parts) > DOS_PATH_MAX) {
        ++skipped;
        continue;
      }
      used.push({ ...file, path });
      for (let i = 1; i < parts.length; ++i) folders.add(parts.slice(0, i).join('/'));
    }
    for (const { path } of used)
      if (folders.has(path)) throw new Error(`it holds both a file ${path} and a folder ${path}`);
    const tooLarge = (total, more = '') =>
      new Error(`its files take ${more}${Math.ceil(total / MIB)} MiB; the page takes media of up to ${MEDIUM_LIMIT / MIB} MiB`);
    const picked = used.some((file) => file.look);
    let total = picked ? 0 : used.reduce((sum, file) => sum + file.size, 0);
    if (total > MEDIUM_LIMIT) throw tooLarge(total);
    // Folders first, so that an empty one is kept too.
    const records = [...folders].sort().map((path) => ({ path, data: null, mtime: 0 }));
    records.skipped = skipped;
    records.unwalked = candidates.unwalked || 0;
    if (picked) {
      // Looked at for as long as a slice lasts (or up to 4096 at once when
      // the browser answers later), then their answers awaited.
      for (let i = 0; i < used.length; ) {
        if (cancelled()) return null;
        const batch = [], slice = performance.now();
        while (i < used.length && batch.length < 4096 && performance.now() - slice < SLICE_MS) batch.push(used[i++].look());
        for (const [k, { size, mtime }] of (await Promise.all(batch)).entries()) {
          const { path, read } = used[i - batch.length + k];
          if ((total += size) > MEDIUM_LIMIT) throw tooLarge(MEDIUM_LIMIT, 'more than ');
          records.push({ path, size, mtime, read });
        }
        progress(i, used.length);
        if (performance.now() - slice > SLICE_MS) await breather();  // answers given at once never yield
      }
      return records;
    }
    // A batch is read at once: up to 256 files, or one large file.
    const BATCH_FILES = 256, BATCH_BYTES = 4 * MIB;
    for (let i = 0; i < used.length; ) {
      if (cancelled()) return null;
      let end = i + 1;
      for (let bytes = used[i].size; end < used.length && end - i < BATCH_FILES && (bytes += used[end].size) <= BATCH_BYTES; ) ++end;
      const batch = used.slice(i, end);
      const data = await Promise.all(batch.map((file) => file.read()));
      batch.forEach((file, k) => records.push({ path: file.path, data: data[k], mtime: file.mtime }));
      progress((i = end), used.length);
    }
    return records;
  }
  // The length of the DOS path ("A:\DIR\FILE.EXT") of a file at parts below
  // the root: an 8.3 name is at most 12 characters, whatever the host
  // name's length.
  const dosLength = (parts) => 3 + parts.reduce((sum, part) => sum + Math.min(part.length, 12) + 1, -1);

  // ---- Drive C: in the browser's storage (IndexedDB) --------------------------
  // C: is kept as its records under one key; without storage (a private
  // window may have none) it lasts as long as the page.
  const freshDrive = () => [{ path: 'AUTOEXEC.BAT', data: new TextEncoder().encode(AUTOEXEC), mtime: Date.now() }];
  let drive = freshDrive();
  const storage = {
    db: null,
    open() {
      if (!this.db)
        this.db = new Promise((resolve) => {
          try {
            const request = indexedDB.open('plv3-install', 1);
            request.onupgradeneeded = () => request.result.createObjectStore('drives');
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => resolve(null);
          } catch (e) {
            resolve(null);
          }
        });
      return this.db;
    },
    // The request's result, or undefined when there is no storage.
    async call(mode, act) {
      const db = await this.open();
      if (!db) return undefined;
      return new Promise((resolve) => {
        const request = act(db.transaction('drives', mode).objectStore('drives'));
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => resolve(undefined);
      });
    },
    load: () => storage.call('readonly', (store) => store.get('C')),
    save: (records) => storage.call('readwrite', (store) => store.put(records, 'C')),
  };
  async function keepDrive(records) {
    drive = records;
    await storage.save(records);
    ++page.stored;
  }
  // "Download C:" gives C: as it is at the click: the running program's, or
  // as the last run left it.
  download.href = '#';
  download.addEventListener('click', () => {
    const live = run && !run.halted && page.state === 'running' && run.module.FS;
    if (download.href.startsWith('blob:')) URL.revokeObjectURL(download.href);
    download.href = URL.createObjectURL(new Blob([zipRecords(live ? readTree(live, '/C') : drive)], { type: 'application/zip' }));
  });

  // ---- The run as an animated GIF -------------------------------------------------
  // What the canvas was sent, as colour indices with the hundredth of a
  // second it came in; "Save recording" encodes it (omggif) as the native
  // --record writes a run: the screen as it was at the end of each
  // hundredth in which it changed, each frame only the rectangle that
  // changed with the rest transparent, the first whole, the last held 5 s.
  const END_DELAY = 500;   // hundredths the last frame is held
  const MAX_DELAY = 65535; // the most a frame's delay holds; empty frames hold the rest
  const MAX_COLOURS = 255; // and one index for transparency
  function newRecording() {
    return { start: performance.now(), colours: new Map([[0, 0]]), frames: [], full: false };
  }
  // The colour indices of w columns from left of the rows of rgba; null
  // when they take more colours than a GIF holds. One loop, in a function
  // of its own: the first frame, the whole screen, has the engine compile
  // the loop while it runs, and code compiled so is thrown out wherever it
  // leaves a loop (an inner one, or into lines not run yet) at each frame.
  function colourIndices(colours, rgba, left, w, rows) {
    const pixels = new Uint8Array(w * rows);
    for (let k = 0, x = 0, i = left * 4; k < pixels.length; ++k, i += 4) {
      const rgb = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
      let c = colours.get(rgb);
      if (c === undefined) {
        if (colours.size >= MAX_COLOURS) return null;
        colours.set(rgb, (c = colours.size));
      }
      pixels[k] = c;
      if (++x === w) (x = 0), (i += (WIDTH - w) * 4);
    }
    return pixels;
  }
  // Rows from first on of rgba, of which columns left to right changed;
  // kept: the screen shows in a hundredth of its own.
  function recordFrame(rec, rgba, first, left, right, kept) {
    const rows = rgba.length / 4 / WIDTH, w = right - left + 1, pixels = colourIndices(rec.colours, rgba, left, w, rows);
    // A run of more colours than a GIF holds is recorded up to there.
    if (!pixels) return void (rec.full = true);
    // Frames in one hundredth make one; after a kept one the next hundredth.
    const last = rec.frames.at(-1);
    const cs = Math.max(Math.round((performance.now() - rec.start) / 10), last ? last.cs + (last.kept ? 1 : 0) : 0);
    rec.frames.push({ cs, x: left, y: first, w, h: rows, pixels, kept });
  }
  // The GIF of a recording (a Uint8Array).
  function encodeRecording(rec) {
    const transparent = rec.colours.size;
    let size = 2;
    while (size < transparent + 1) size *= 2;
    const palette = new Array(size).fill(0);
    for (const [rgb, c] of rec.colours) palette[c] = rgb;
    // The screens to write: at the end of each hundredth with frames.
    const screen = new Uint8Array(WIDTH * HEIGHT), written = new Uint8Array(WIDTH * HEIGHT), out = [];
    let box = null;
    const frames = rec.frames.length ? rec.frames : [{ cs: 0, x: 0, y: 0, w: 1, h: 1, pixels: new Uint8Array(1) }];
    frames.forEach((f, k) => {
      for (let y = 0; y < f.h; ++y) screen.set(f.pixels.subarray(y * f.w, (y + 1) * f.w), (f.y + y) * WIDTH + f.x);
      box = box ? [Math.min(box[0], f.x), Math.min(box[1], f.y), Math.max(box[2], f.x + f.w), Math.max(box[3], f.y + f.h)]
        : [f.x, f.y, f.x + f.w, f.y + f.h];
      if (k + 1 < frames.length && frames[k + 1].cs === f.cs) return;
      // The first frame is the whole screen; later ones what changed in box.
      let [x0, y0, x1, y1] = out.length ? [WIDTH, HEIGHT, -1, -1] : [0, 0, WIDTH - 1, HEIGHT - 1];
      for (let y = box[1]; out.length && y < box[3]; ++y)
        for (let x = box[0]; x < box[2]; ++x)
          if (screen[y * WIDTH + x] !== written[y * WIDTH + x]) {
            x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
          }
      if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one transparent pixel keeps the time
      const w = x1 - x0 + 1, h = y1 - y0 + 1, pixels = new Uint8Array(w * h);
      for (let y = 0; y < h; ++y)
        for (let x = 0; x < w; ++x) {
          const i = (y0 + y) * WIDTH + x0 + x;
          pixels[y * w + x] = out.length && screen[i] === written[i] ? transparent : screen[i];
        }
      for (let y = box[1]; y < box[3]; ++y) written.set(screen.subarray(y * WIDTH + box[0], y * WIDTH + box[2]), y * WIDTH + box[0]);
      out.push({ cs: f.cs, x: x0, y: y0, w, h, pixels, first: !out.length });
      box = null;
    });
    const bytes = out.reduce((n, f) => n + f.w * f.h * 2 + 64 * (2 + f.cs / MAX_DELAY), 1024 + 3 * size);
    const gif = new GifWriter(new Uint8Array(bytes), WIDTH, HEIGHT, { palette });
    out.forEach((f, k) => {
      let delay = k + 1 < out.length ? out[k + 1].cs - f.cs : END_DELAY;
      gif.addFrame(f.x, f.y, f.w, f.h, f.pixels, { delay: Math.min(delay, MAX_DELAY), disposal: 1, transparent: f.first ? null : transparent });
      for (delay -= MAX_DELAY; delay > 0; delay -= MAX_DELAY)
        gif.addFrame(0, 0, 1, 1, [transparent], { delay: Math.min(delay, MAX_DELAY), disposal: 1, transparent });
    });
    return gif.getOutputBuffer().subarray(0, gif.end());
  }
  page.recording = () => (run && run.recording ? encodeRecording(run.recording) : null);
  saveRecording.href = '#';
  saveRecording.addEventListener('click', () => {
    if (saveRecording.href.startsWith('blob:')) URL.revokeObjectURL(saveRecording.href);
    saveRecording.href = URL.createObjectURL(new Blob([page.recording()], { type: 'image/gif' }));
  });

  // ---- A run -----------------------------------------------------------------------
  let medium = null;  // { name, records }
  let run = null;     // { module, halted, wake, lacks }

  // Ends the run in hand for good; C: as that run left it is kept.
  function halt() {
    if (!run) return;
    if (!run.halted && page.state === 'running' && run.module.FS) keepDrive(readTree(run.module.FS, '/C'));
    run.halted = true;  // the old run sleeps for good
    run = null;
  }

  // The end in words, with the exit code behind.
  function endWords(code, cwd) {
    if (code === 1) return `PLV3 was installed into ${cwd} (exit code 1).`;
    if (code === 0) return 'The installer ended without installing (exit code 0).';
    if (code === 255) return 'The installer ran out of memory (exit code 255).';
    return `The installer ended with exit code ${code}.`;
  }

  function start() {
    halt();
    const thisRun = { halted: false, wake: null, module: null, lacks: '', unread: '', recording: newRecording() };
    const pending = new Map();  // the medium's files not read yet, by node
    const placeholder = (path) => {
      const { object } = module.FS.analyzePath(path);
      return object && pending.get(object);
    };
    run = thisRun;
    held.clear();  // a new PC: no key is down
    ++page.runs;
    page.state = 'loading';
    page.formShownMs = page.exitCode = null;
    page.console = [];
    page.tones = [];
    again.hidden = true;
    saveRecording.hidden = true;
    mediumText.textContent = 'Medium: ' + medium.name;
    say('Starting...');
    const module = {
      arguments: ['--drive=A=/A', '--medium=/A', '--drive=C=/C', '--cd=A:\\'],
      print: (line) => page.console.push(line),
      printErr: (line) => console.warn(line),
      preRun: [() => {
        module.addRunDependency('drives');
        module.FS.mkdir('/A');
        module.FS.mkdir('/C');
        writeTree(module.FS, '/A', medium.records, pending)
          .then(() => writeTree(module.FS, '/C', drive))
          .then(() => module.removeRunDependency('drives'),
            (e) => !thisRun.halted && say('The drives could not be written: ' + e.message));
      }],
      // Rows from first on; only columns left to right changed.
      present(rgba, first, left, right, kept) {
        if (thisRun.halted) return;
        ++page.frames;
        const rows = rgba.length / 4 / WIDTH;
        if (!thisRun.recording.full) recordFrame(thisRun.recording, rgba, first, left, right, kept);
        screen.putImageData(new ImageData(rgba, WIDTH, rows), 0, first, left, 0, right - left + 1, rows);
      },
      speaker(hz) {
        if (thisRun.halted) return;
        page.tones.push(hz);
        speaker(hz);
      },
      pending: (path) => !!placeholder(path),
      // A file of the medium opened: its bytes read in, 0, or 1 when it
      // cannot be read as it was listed (the open fails; the page says why).
      async bringIn(path) {
        const lazy = placeholder(path), error = await bringIn(lazy);
        if (thisRun.halted) return new Promise(() => {});
        if (!error) return pending.delete(lazy.node), 0;
        thisRun.unread = `${medium.name} changed since it was picked: ${error.message}; pick it again`;
        say(`${thisRun.unread}.`);
        return 1;
      },
      formShown() {
        if (thisRun.halted) return;
        page.formShownMs = performance.now();
        page.state = 'running';
        const notes = [];
        if (thisRun.lacks) notes.push(`the installation will fail: ${medium.name} lacks ${thisRun.lacks}`);
        if (thisRun.unread) notes.push(thisRun.unread);
        const n = medium.records.skipped, folders = medium.records.unwalked;
        const count = (k, what) => `${k} ${what}${k === 1 ? '' : 's'}`;
        if (n || folders)
          notes.push(`${[n && count(n, 'file'), folders && count(folders, 'folder')].filter(Boolean).join(' and ')} of ${medium.name} ` +
            `left out (deeper than a DOS path of ${DOS_PATH_MAX} characters reaches)`);
        say(notes.length ? `Running; ${notes.join('; ')}.` : 'Running');
      },
      lacks(names) {
        thisRun.lacks = names;
      },
      pause(ms, idle) {
        if (thisRun.halted) return new Promise(() => {});
        return new Promise((resolve) => {
          const done = () => {
            clearTimeout(timer);
            thisRun.wake = null;
            resolve();
          };
          const timer = setTimeout(done, ms);
          if (idle) thisRun.wake = done;
        });
      },
      refused(why) {
        if (thisRun.halted) return;
        page.state = 'refused';
        screen.fillRect(0, 0, WIDTH, HEIGHT);
        say(`${medium.name} cannot be used: ${why}.`);
      },
      // A run that stops before its end (a fault of the page).
      onExit(code) {
        if (!thisRun.halted && page.state !== 'ended' && page.state !== 'refused') say('The installer stopped with exit code ' + code + '.');
      },
      onAbort(what) {
        if (!thisRun.halted) say('The installer failed: ' + what);
      },
      ended(code, cwd) {
        if (thisRun.halted) return;
        page.exitCode = code;
        page.state = 'ended';
        again.hidden = false;
        saveRecording.hidden = false;
        say(endWords(code, cwd) + (thisRun.unread && ` Note: ${thisRun.unread}.`));
        keepDrive(readTree(module.FS, '/C'));
      },
    };
    thisRun.module = module;
    createInstaller(module).catch((e) => {
      if (!thisRun.halted) say('The installer could not start: ' + e);
    });
  }

  // Input goes to the running program, and ends an idle sleep at once.
  function send(name, ...args) {
    const m = run && !run.halted && run.module;
    if (!m || typeof m['_' + name] !== 'function' || page.state !== 'running') return false;
    m['_' + name](...args);
    if (run.wake) run.wake();
    return true;
  }

  // ---- Which keys go to the PC ------------------------------------------------
  // Keys go to the PC only while the screen has focus and the program runs.
  // The browser keeps what the installer never needs: the function keys
  // (reload, find again, fullscreen, developer tools), Ctrl (or Cmd) with a
  // letter, digit, plus or minus (address bar, find, zoom, print, save,
  // developer tools), and Alt+D, Alt+E, Alt+F (address bar, menus). F10
  // leaves the screen for the first control after it.
  const LEAVE_KEY = 'F10';
  function browserKeeps(e) {
    if (/^F\d+$/.test(e.code)) return true;
    if ((e.ctrlKey || e.metaKey) && !e.altKey && /^(Key[A-Z]|Digit\d|Equal|Minus|NumpadAdd|NumpadSubtract|Numpad0)$/.test(e.code)) return true;
    return e.altKey && !e.ctrlKey && ['KeyD', 'KeyE', 'KeyF'].includes(e.code);
  }
  function leaveScreen() {
    const after = [...document.querySelectorAll('button, a[href], input')].find((el) =>
      el.offsetParent !== null && !el.hidden && canvas.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
    if (after) after.focus();
  }
  function keyGoesToPc(e) {
    if (e.type === 'keydown' && e.code === LEAVE_KEY && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      leaveScreen();
      return false;
    }
    return page.state === 'running' && !browserKeeps(e);
  }

  // ---- Keyboard: characters as typed, other keys by their code ---------------
  // The program takes the key by its physical code, the character the layout
  // typed, and the character the layout shows on the key (with Ctrl or Alt
  // held the browser gives that one), and translates them as the window does.
  const char = (k) => (k.length === 1 || (k.length === 2 && k.codePointAt(0) > 0xffff) ? k.codePointAt(0) : 0);
  function key(e, down) {
    if (!keyGoesToPc(e)) return;
    const make = MAKE[e.code];
    if (!make) return;
    e.preventDefault();
    if (down) resumeAudio();
    if (MODIFIER[e.code]) {
      if (down === held.has(e.code)) return;  // repeat, or never seen going down
      if (down) held.add(e.code);
      else held.delete(e.code);
      send('web_key', down ? 1 : 0, make, 0, shiftFlags(), 0, 0, 0, 1, 0);
      return;
    }
    const typed = char(e.key);
    if (!typed && ['Dead', 'Unidentified', 'Process'].includes(e.key)) return;  // composing
    // AltGr gives a character: not a command with Ctrl and Alt.
    const flags = e.getModifierState('AltGraph') ? shiftFlags() & ~0x0c : shiftFlags();
    send('web_key', down ? 1 : 0, make, e.code.startsWith('Numpad') ? 1 : 0, flags,
      e.getModifierState('NumLock') ? 1 : 0, typed, typed, 0, e.repeat ? 1 : 0);
  }
  canvas.addEventListener('keydown', (e) => key(e, true));
  canvas.addEventListener('keyup', (e) => key(e, false));
  // Keys held when the screen loses focus are let go.
  function releaseHeld() {
    for (const code of [...held]) {
      held.delete(code);
      send('web_key', 0, MAKE[code], 0, shiftFlags(), 0, 0, 0, 1, 0);
    }
  }
  canvas.addEventListener('blur', releaseHeld);

  // ---- Touch: a row of the installer's keys, the phone's keyboard for text ----
  // A stroke of the key with that code, modifiers held around it; text is
  // the character on it (0: none), given as the keyboard's handler gives it.
  function stroke(code, modifiers, text) {
    const flags = modifiers.reduce((f, m) => f | MODIFIER[m], 0);
    for (const m of modifiers) send('web_key', 1, MAKE[m], 0, flags, 0, 0, 0, 1, 0);
    send('web_key', 1, MAKE[code], 0, flags, 0, text, text, 0, 0);
    send('web_key', 0, MAKE[code], 0, flags, 0, 0, 0, 0, 0);
    for (const m of modifiers.reverse()) send('web_key', 0, MAKE[m], 0, flags & ~MODIFIER[m], 0, 0, 0, 1, 0);
  }
  const MODIFIER_NAMES = { Shift: 'ShiftLeft', Ctrl: 'ControlLeft', Alt: 'AltLeft' };
  // "Alt+KeyS", "Shift+Tab": the key's code last.
  function pressNamed(name) {
    const parts = name.split('+'), code = parts.pop();
    const letter = /^Key[A-Z]$/.test(code) ? code.slice(3).toLowerCase().charCodeAt(0) : 0;
    stroke(code, parts.map((m) => MODIFIER_NAMES[m]), letter);
  }
  // The keys of a US keyboard for the characters typed on a phone.
  const US = { ' ': 'Space', '-': 'Minus', '=': 'Equal', '[': 'BracketLeft', ']': 'BracketRight', ';': 'Semicolon',
    "'": 'Quote', '`': 'Backquote', '\\': 'Backslash', ',': 'Comma', '.': 'Period', '/': 'Slash' };
  const US_SHIFTED = { '_': 'Minus', '+': 'Equal', '{': 'BracketLeft', '}': 'BracketRight', ':': 'Semicolon', '"': 'Quote',
    '~': 'Backquote', '|': 'Backslash', '<': 'Comma', '>': 'Period', '?': 'Slash', '!': 'Digit1', '@': 'Digit2',
    '#': 'Digit3', '$': 'Digit4', '%': 'Digit5', '^': 'Digit6', '&': 'Digit7', '*': 'Digit8', '(': 'Digit9', ')': 'Digit0' };
  function typeCharacter(c) {
    const upper = c.toUpperCase();
    if (/^[a-z]$/i.test(c)) return stroke('Key' + upper, c === upper ? ['ShiftLeft'] : [], c.charCodeAt(0));
    if (/^[0-9]$/.test(c)) return stroke('Digit' + c, [], c.charCodeAt(0));
    if (US[c]) return stroke(US[c], [], c.charCodeAt(0));
    if (US_SHIFTED[c]) return stroke(US_SHIFTED[c], ['ShiftLeft'], c.charCodeAt(0));
    return stroke('Space', [], c.codePointAt(0));  // another character: the layout's own
  }
  const touchKeys = $('touch-keys'), textEntry = $('text-entry');
  if (navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches) touchKeys.hidden = false;
  touchKeys.addEventListener('click', (e) => {
    const button = e.target.closest('button[data-key]');
    if (!button) return;
    resumeAudio();
    pressNamed(button.dataset.key);
  });
  $('keyboard').addEventListener('click', () => textEntry.focus());
  textEntry.addEventListener('input', (e) => {
    if (e.inputType === 'deleteContentBackward') pressNamed('Backspace');
    else for (const c of e.data || textEntry.value) typeCharacter(c);
    textEntry.value = '';
  });
  // Keys a phone's keyboard gives as keys: those the field itself has no use for.
  textEntry.addEventListener('keydown', (e) => {
    if (!['Backspace', 'Enter', 'Tab', 'Escape', 'Delete', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(e.key)) return;
    if (e.key === 'Backspace' && textEntry.value) return;  // the input event tells it
    e.preventDefault();
    pressNamed((e.shiftKey ? 'Shift+' : '') + (e.key === 'Escape' ? 'Escape' : e.key));
  });

  // ---- Mouse and taps: canvas pixels to screen pixels ---------------------------
  function mouse(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor(((e.clientX - r.left) * WIDTH) / r.width);
    const y = Math.floor(((e.clientY - r.top) * HEIGHT) / r.height);
    if (e.type === 'mousedown') {
      resumeAudio();
      canvas.focus();
    }
    if (e.type === 'mousemove' && (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) && !e.buttons) return;
    send('web_mouse', x, y, e.buttons & 7);
  }
  canvas.addEventListener('mousedown', mouse);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  window.addEventListener('mousemove', mouse);
  window.addEventListener('mouseup', mouse);

  // ---- Scale: the largest whole number of device pixels per screen pixel ------
  // (?scale=N sets it); below that the screen shrinks smoothly to fit.
  // In fullscreen the screen takes the largest whole scale of the display.
  const stage = $('stage');
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === stage;
    const others = document.querySelector('main').offsetHeight - canvas.offsetHeight + 16;
    const room = full ? [innerWidth, innerHeight] : [document.documentElement.clientWidth - 16, innerHeight - others];
    const across = (room[0] * ratio) / WIDTH, fitting = Math.min(across, (room[1] * ratio) / HEIGHT);
    let scale = Number(params.get('scale')) || Math.floor(fitting);
    // Less than half a CSS pixel per screen pixel (a phone) shrinks smoothly too.
    if (!params.get('scale') && (scale < 1 || scale * 2 < ratio)) scale = full ? fitting : Math.min(ratio, across);
    canvas.classList.toggle('smooth', scale !== Math.floor(scale));
    canvas.style.width = (WIDTH * scale) / ratio + 'px';
    canvas.style.height = (HEIGHT * scale) / ratio + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();
  $('fullscreen').addEventListener('click', () => {
    if (!stage.requestFullscreen) return say('This browser has no fullscreen.');
    stage.requestFullscreen().then(() => canvas.focus(), (e) => say('No fullscreen: ' + e.message));
  });

  // ---- Picking a medium, and C: from a zip ----------------------------------------
  let reading = 0;  // the number of the reading in hand; a newer one cancels it
  // Reads a medium (candidates as readMedium takes them) named name, showing
  // progress, and starts a run on it; a medium that cannot be used leaves
  // the run in hand as it is.
  async function useMedium(name, candidates) {
    const mine = ++reading;
    let shown = 0;
    const tell = (words) => {
      if (performance.now() - shown < 100 || mine !== reading) return;
      shown = performance.now();
      say(`Reading ${name}: ${words}`);
    };
    const progress = (done, total) => tell(`${done} of ${total} files`);
    const found = (count) => tell(`${count} files found`);
    say(`Reading ${name}...`);
    let records;
    try {
      records = await readMedium(await candidates(found), progress, () => mine !== reading);
    } catch (e) {
      if (mine === reading) say(`${name} cannot be used: ${e.message}.`);
      return;
    }
    if (!records) return;
    medium = { name, records };
    page.skipped = records.skipped;
    start();
  }
  const zipCandidates = async (blob) => zipEntries(new Uint8Array(await blob.arrayBuffer()));

  function picker(button, input, act) {
    $(button).addEventListener('click', () => $(input).click());
    $(input).addEventListener('change', async (e) => {
      const list = [...e.target.files];
      e.target.value = '';  // the same file picked again is news again
      if (list.length) await act(list);
    });
  }
  // A file of a folder picked with the input: the browser tells its size
  // and date at once (a call to the disk each), and reads it when opened; a
  // file that changed since then cannot be read.
  const pickedFile = (path, f) => ({ path, look: () => ({ size: f.size, mtime: f.lastModified }),
    read: async () => new Uint8Array(await f.arrayBuffer()) });
  picker('pick-folder-button', 'pick-folder', (list) => useMedium(list[0].webkitRelativePath.split('/')[0], async () =>
    list.map((f) => pickedFile(f.webkitRelativePath.split('/').slice(1).join('/'), f))));

  // ---- A folder or zip dropped on the page -------------------------------------
  // A dropped folder is walked a level at a time, each folder listed as the
  // browser gives its entries (100 at a time), found(count) told as they
  // come; its files are looked at and read as the picked folder's are.
  // Nothing deeper than a DOS path can reach from an IOVL.RES is listed.
  const entryCall = (entry, method) => new Promise((resolve, reject) => entry[method](resolve, reject));
  const DOS_DEPTH = Math.floor((DOS_PATH_MAX - 3 + 1) / 2);  // the most parts a DOS path has (X\X\...)
  async function droppedCandidates(top, found) {
    const candidates = [];
    let level = [[top, '']], limit = Infinity;
    for (let depth = 0; level.length && depth < limit; ++depth) {
      const next = [];
      await Promise.all(level.map(async ([folder, prefix]) => {
        const reader = folder.createReader();
        for (let got; (got = await entryCall(reader, 'readEntries')).length; ) {
          for (const entry of got) {
            const path = prefix + entry.name;
            if (entry.isDirectory) next.push([entry, path + '/']);
            else candidates.push(droppedFile(path, entry));
            // A root chosen below has at most this IOVL.RES's path length.
            if (/^iovl\.res$/i.test(entry.name) && entry.isFile) limit = Math.min(limit, Math.floor(prefix.length / 2) + DOS_DEPTH);
          }
          found(candidates.length);
        }
      }));
      level = next;
    }
    candidates.unwalked = level.length;  // folders below what a DOS path reaches
    return candidates;
  }
  // The size and date as the folder was listed; the bytes only as they were.
  function droppedFile(path, entry) {
    let listed;
    return {
      path,
      look: async () => {
        const { size, modificationTime } = await entryCall(entry, 'getMetadata');
        return (listed = { size, mtime: modificationTime.getTime() });
      },
      read: async () => {
        const f = await entryCall(entry, 'file');
        if (f.size !== listed.size || f.lastModified !== listed.mtime) throw new Error('it changed since it was picked');
        return new Uint8Array(await f.arrayBuffer());
      },
    };
  }
  document.addEventListener('dragover', (e) => {
    if (!e.dataTransfer.types.includes('Files')) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (e) => {
    if (!e.dataTransfer.types.includes('Files')) return;
    e.preventDefault();
    const items = [...e.dataTransfer.items].filter((item) => item.kind === 'file');
    const entry = items.length === 1 && items[0].webkitGetAsEntry && items[0].webkitGetAsEntry();
    if (entry && entry.isDirectory)
      useMedium(entry.name, (found) => droppedCandidates(entry, found));
    else if (items.length === 1 && /\.zip$/i.test(items[0].getAsFile().name)) {
      const f = items[0].getAsFile();
      useMedium(f.name, () => zipCandidates(f));
    } else say('Drop one folder or one zip file to use it as the medium.');
  });
  picker('pick-zip-button', 'pick-zip', ([f]) => useMedium(f.name, () => zipCandidates(f)));
  picker('load-c-button', 'load-c', async ([f]) => {
    try {
      const entries = (await zipCandidates(f)).filter((e) => !e.path.endsWith('/'));
      const records = [];
      for (const e of entries) records.push({ path: e.path, data: await e.read(), mtime: e.mtime });
      const plain = records.filter((r) => r.path.split('/').every((part) => part !== '' && part !== '.' && part !== '..'));
      await replaceDrive(plain, `C: is now ${f.name}.`);
    } catch (e) {
      say(`${f.name} cannot be loaded as C: ${e.message}.`);
    }
  });
  // C: replaced: the run in hand ends and a new one starts on it.
  async function replaceDrive(records, words) {
    halt();
    await keepDrive(records);
    start();
    say(words);
  }
  $('empty-c').addEventListener('click', () => {
    if (confirm('Empty drive C:? Everything the installer put there is lost.'))
      replaceDrive(freshDrive(), 'C: is empty again (only AUTOEXEC.BAT).');
  });
  again.addEventListener('click', start);
  // The end of a run unwinds the program with its exit status: not an error.
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });

  // ---- Start: C: from storage, the medium from ?medium=URL or the demo -----------
  // The page works offline once loaded: the service worker keeps its files.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('worker.js').catch((e) => console.warn('offline use: ' + e));
  (async () => {
    const stored = await storage.load();
    if (stored) drive = stored;
    const link = params.get('medium');
    const url = new URL(link || 'medium.zip', location.href);
    if (url.origin !== location.origin) return say(`The medium ${link} is refused: only a medium of this site can be linked.`);
    const name = link ? url.pathname.split('/').pop() || link : 'the demo medium';
    await useMedium(name, async () => {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`it cannot be fetched (${response.status} ${response.statusText})`);
      return zipCandidates(await response.blob());
    });
  })();
})();

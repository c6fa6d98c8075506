'use strict';
// The page around the installer: it starts a run on the demo medium (or on a
// folder or zip the user picks), feeds it keyboard and mouse, plays its
// speaker, and after the run offers drive C: as a zip.
//
// window.installerPage tells how the run goes (for the browser test):
// state 'loading', 'running' or 'ended', formShownMs (time from the page's
// start until the form was drawn), exitCode, console (the program's lines),
// tones (the speaker's frequencies as set, 0 for off).
(() => {
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  // The PC screen's size in pixels, as the canvas element is made.
  const WIDTH = canvas.width, HEIGHT = canvas.height;
  const statusText = document.getElementById('status');
  const mediumText = document.getElementById('medium');
  const download = document.getElementById('download');
  const again = document.getElementById('again');
  const params = new URLSearchParams(location.search);
  const page = (window.installerPage = { state: 'loading', formShownMs: null, exitCode: null, console: [], tones: [] });

  const AUTOEXEC = '@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n';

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

  let medium = null;  // null: the demo medium; else Map of path -> bytes
  let run = null;     // { module, halted, wake }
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
  function speaker(hz) {
    if (!audioContext()) return;
    const { context, wave, level } = audio;
    const t = context.currentTime;
    if (hz) wave.frequency.setValueAtTime(hz, t);
    level.gain.setValueAtTime(hz ? 0.06 : 0, t);
  }
  const resumeAudio = () => audioContext() && audio.context.resume();

  // ---- Drives ------------------------------------------------------------------
  function writeTree(FS, root, files) {
    for (const [path, bytes] of files) {
      const parts = path.split('/');
      let dir = root;
      for (const part of parts.slice(0, -1)) {
        dir += '/' + part;
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
      }
      FS.writeFile(root + '/' + path, bytes);
    }
  }

  // Every file and folder below root, as fflate's zip input.
  function zipTree(FS, root) {
    const entries = {};
    (function walk(dir, prefix) {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name, stat = FS.stat(path);
        if (FS.isDir(stat.mode)) {
          entries[prefix + name + '/'] = [new Uint8Array(0), { mtime: stat.mtime }];
          walk(path, prefix + name + '/');
        } else {
          entries[prefix + name] = [FS.readFile(path), { mtime: stat.mtime }];
        }
      }
    })(root, '');
    return fflate.zipSync(entries, { level: 6 });
  }

  // A picked medium: its root is the folder that holds IOVL.RES (the
  // shallowest one), else the top of what was picked. A path with an empty,
  // '.' or '..' part is left out: nothing of a medium lands outside A:.
  function mediumFiles(files) {
    const plain = (path) => path.split('/').every((part) => part !== '' && part !== '.' && part !== '..');
    const paths = [...files.keys()].filter(plain);
    const pictures = paths.filter((p) => /(^|\/)iovl\.res$/i.test(p)).sort((a, b) => a.length - b.length);
    const root = pictures.length ? pictures[0].slice(0, -'IOVL.RES'.length) : '';
    const out = new Map();
    for (const path of paths) if (path.startsWith(root) && path.length > root.length) out.set(path.slice(root.length), files.get(path));
    return out;
  }

  // ---- A run -----------------------------------------------------------------------
  function start() {
    if (run) run.halted = true;  // the old run sleeps for good
    const thisRun = { halted: false, wake: null, module: null };
    run = thisRun;
    page.state = 'loading';
    page.formShownMs = page.exitCode = null;
    page.console = [];
    page.tones = [];
    download.hidden = true;
    again.hidden = true;
    statusText.textContent = 'Starting...';
    const module = {
      arguments: ['--drive=A=' + (medium ? '/A' : '/medium'), '--drive=C=/C', '--cd=A:\\'],
      print: (line) => page.console.push(line),
      printErr: (line) => console.warn(line),
      preRun: [() => {
        module.FS.mkdir('/C');
        module.FS.writeFile('/C/AUTOEXEC.BAT', AUTOEXEC);
        if (medium) {
          module.FS.mkdir('/A');
          writeTree(module.FS, '/A', medium);
        }
      }],
      present(rgba) {
        if (thisRun.halted) return;
        screen.putImageData(new ImageData(new Uint8ClampedArray(rgba), WIDTH, HEIGHT), 0, 0);
      },
      speaker(hz) {
        if (thisRun.halted) return;
        page.tones.push(hz);
        speaker(hz);
      },
      formShown() {
        if (thisRun.halted) return;
        page.formShownMs = performance.now();
        page.state = 'running';
        statusText.textContent = 'Running';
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
      // A run that stops before its end (a bad drive, a fault of the page).
      onExit(code) {
        if (!thisRun.halted && page.state !== 'ended') statusText.textContent = 'The installer stopped with exit code ' + code + '.';
      },
      onAbort(what) {
        if (!thisRun.halted) statusText.textContent = 'The installer failed: ' + what;
      },
      ended(code) {
        if (thisRun.halted) return;
        const zip = zipTree(module.FS, '/C');
        if (download.href) URL.revokeObjectURL(download.href);
        download.href = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
        download.hidden = false;
        again.hidden = false;
        page.exitCode = code;
        page.state = 'ended';
        statusText.textContent = 'The installer ended with exit code ' + code + '.';
      },
    };
    thisRun.module = module;
    createInstaller(module).catch((e) => {
      statusText.textContent = 'The installer could not start: ' + e;
    });
  }

  // Input goes to the running program, and ends an idle sleep at once.
  function send(name, ...args) {
    const m = run && !run.halted && run.module;
    if (!m || typeof m['_' + name] !== 'function' || page.state === 'ended') return false;
    m['_' + name](...args);
    if (run.wake) run.wake();
    return true;
  }

  // ---- Keyboard: characters as typed, other keys by their code ---------------
  // The program takes the key by its physical code, the character the layout
  // typed, and the character the layout shows on the key (with Ctrl or Alt
  // held the browser gives that one), and translates them as the window does.
  const char = (k) => (k.length === 1 || (k.length === 2 && k.codePointAt(0) > 0xffff) ? k.codePointAt(0) : 0);
  function key(e, down) {
    if (e.target.closest && e.target.closest('#bar')) return;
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
  window.addEventListener('keydown', (e) => key(e, true));
  window.addEventListener('keyup', (e) => key(e, false));
  window.addEventListener('blur', () => {
    for (const code of [...held]) {
      held.delete(code);
      send('web_key', 0, MAKE[code], 0, shiftFlags(), 0, 0, 0, 1, 0);
    }
  });

  // ---- Mouse: canvas pixels to screen pixels -----------------------------------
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

  // ---- Scale: the largest whole number of device pixels per screen pixel -------
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const bar = document.getElementById('bar').offsetHeight + 32;
    const fitting = Math.floor(Math.min(((innerWidth - 16) * ratio) / WIDTH, ((innerHeight - bar) * ratio) / HEIGHT));
    const scale = Number(params.get('scale')) || Math.max(1, fitting);
    canvas.style.width = (WIDTH * scale) / ratio + 'px';
    canvas.style.height = (HEIGHT * scale) / ratio + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // ---- Media -----------------------------------------------------------------------
  async function pick(files, name) {
    medium = mediumFiles(files);
    mediumText.textContent = 'Medium: ' + name;
    start();
  }
  document.getElementById('pick-folder').addEventListener('change', async (e) => {
    const list = [...e.target.files];
    if (!list.length) return;
    const files = new Map();
    for (const f of list) files.set(f.webkitRelativePath.split('/').slice(1).join('/'), new Uint8Array(await f.arrayBuffer()));
    pick(files, list[0].webkitRelativePath.split('/')[0]);
  });
  document.getElementById('pick-zip').addEventListener('change', async (e) => {
    const f = e.target.files[0];
    if (!f) return;
    let entries;
    try {
      entries = fflate.unzipSync(new Uint8Array(await f.arrayBuffer()));
    } catch (error) {
      statusText.textContent = f.name + ' is no zip file I can read: ' + error.message;
      return;
    }
    pick(new Map(Object.entries(entries).filter(([path]) => !path.endsWith('/'))), f.name);
  });
  again.addEventListener('click', start);
  // The end of a run unwinds the program with its exit status: not an error.
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });

  start();
})();

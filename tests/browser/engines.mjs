// The three browser engines behind one small interface, for the page's tests and measurements:
// Chromium (Blink) over CDP and Firefox ESR (Gecko) over WebDriver BiDi, both driven by
// puppeteer-core, and WebKitGTK's MiniBrowser through WebKitWebDriver (W3C WebDriver over HTTP),
// which needs an X display (xvfb-run). Each browser is the one installed: the programs are found
// on PATH or named by TRIVELOX_CHROMIUM, TRIVELOX_FIREFOX, TRIVELOX_WEBKIT_DRIVER and
// TRIVELOX_MINIBROWSER.
//
//   const browser = await launch('firefox');  // or launch('webkit', { compositing: true })
//   const version = await browser.version();  // the engine's own name and version
//   const page = await browser.open(url, { width: 390, height: 844 });
//   await page.wait_for('document.title !== ""', 60_000);
//   const text = await page.value('document.title');
//   await page.screenshot('shot.png');
//   await page.choose_file('#file-input', '/path/to/file');
//   await page.close();
//   await browser.close();
//
// A WebKit call the driver does not answer in time throws NoAnswer; `browser.restart(why)` then
// starts the driver again, and `browser.restarts` lists each restart and why.
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import puppeteer from 'puppeteer-core';

export const engines = ['chromium', 'firefox', 'webkit'];

// A WebDriver call that got no answer within its time limit: the driver hung, whatever the page
// was doing.
export class NoAnswer extends Error {}

function program(variable, ...names) {
  if (process.env[variable]) {
    return process.env[variable];
  }
  // A name, or a path pattern (Debian keeps MiniBrowser out of PATH).
  const found = execFileSync('sh', ['-c', names.map((n) => (n.includes('/') ? `ls ${n} 2>/dev/null`
                                                                           : `command -v ${n}`)).join(' || ')],
                             { encoding: 'utf8' });
  return found.split('\n')[0].trim();
}

// Chromium will not start as root without its sandbox turned off; nobody else needs that.
const as_root = process.getuid?.() === 0;

async function puppeteer_browser(name) {
  const chromium = name === 'chromium';
  const browser = await puppeteer.launch({
    browser: chromium ? 'chrome' : 'firefox',
    executablePath: chromium ? program('TRIVELOX_CHROMIUM', 'chromium', 'chromium-browser')
                             : program('TRIVELOX_FIREFOX', 'firefox-esr', 'firefox'),
    headless: true,
    // This machine's network is closed: no background connections, no first-run work.
    args: chromium
        ? ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...(as_root ? ['--no-sandbox'] : [])]
        : [],
  });
  return {
    name,
    pid: browser.process()?.pid,
    version: () => browser.version(),
    open: async (url, { width = 1280, height = 900 } = {}) => {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.setViewport({ width, height });
      await page.goto(url);
      return {
        errors,
        value: (expression) => page.evaluate(`(${expression})`),
        wait_for: (expression, timeout) =>
          page.waitForFunction(`(${expression})`, { timeout, polling: 100 }),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
        choose_file: async (selector, path) => (await page.$(selector)).uploadFile(path),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

function free_port() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A loopback server of pages that hold another page in a frame of a set size.
function frame_server() {
  let server = null;
  let page = '';
  return {
    serve: async (html) => {
      page = html;
      if (!server) {
        server = createHttpServer((request, response) => {
          response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
          response.end(page);
        });
        await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      }
      return `http://127.0.0.1:${server.address().port}/frame.html`;
    },
    close: () => server?.close(),
  };
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// WebKit, composited or not. Xvfb's display has no GPU, and WebKit composites the page with
// OpenGL in Mesa's software rasteriser: its threads and the compositor's then take the CPUs the
// page's worker times the frame loop on, each time the console changes (on two CPUs the loop
// took 1.16 times its native time so, 1.04 without compositing). Without compositing WebKit
// paints as Chromium does without its GPU (--disable-gpu), but its WebDriver screenshot of a page
// that has verified never comes: the page's tests composite, measurements do not.
async function webkit_browser(compositing) {
  const environment = compositing ? process.env : { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
  const driver_program = program('TRIVELOX_WEBKIT_DRIVER', 'WebKitWebDriver');
  let driver = null;
  let base = '';
  // Each call has a time limit: a driver that hangs fails the call instead of the whole test.
  const call = async (method, path, body, timeout = 120_000) => {
    const started = Date.now();
    let response;
    let answer;
    try {
      response = await fetch(base + path, {
        method, headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeout),
      });
      answer = await response.json();
    } catch (e) {
      throw new NoAnswer(`WebDriver ${method} ${path}: no answer in ${Date.now() - started} ms (${e.message})`,
                         { cause: e });
    }
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
    }
    return answer.value;
  };
  const stop = async () => {
    if (driver.exitCode === null && driver.signalCode === null) {
      const exited = new Promise((resolve) => driver.once('exit', resolve));
      driver.kill();
      await exited;
    }
  };
  const start = async () => {
    const port = await free_port();
    driver = spawn(driver_program, [`--port=${port}`], { stdio: 'ignore', env: environment });
    base = `http://127.0.0.1:${port}`;
    for (let tries = 0;; ++tries) {
      try {
        await call('GET', '/status', undefined, 5_000);
        return;
      } catch (e) {
        if (tries === 100 || driver.exitCode !== null) {
          await stop();
          throw new Error(`WebKitWebDriver did not answer: ${e.message}`);
        }
        await pause(100);
      }
    }
  };
  await start();
  const minibrowser = program('TRIVELOX_MINIBROWSER', 'MiniBrowser',
                              '/usr/lib/*/webkit2gtk-4.1/MiniBrowser', '/usr/lib/*/webkit2gtk-4.0/MiniBrowser');
  // A browser starts in a few seconds even on two loaded cores; a driver that takes a minute
  // has hung.
  let browser_version = null;  // as the driver's first session named it
  const session = async () => {
    const { sessionId, capabilities } = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
        binary: minibrowser, args: ['--automation'] } } },
    }, 60_000);
    browser_version ??= `${capabilities?.browserName ?? 'WebKitGTK'} ${capabilities?.browserVersion ?? ''}`.trim();
    return `/session/${sessionId}`;
  };
  let current = null;  // the open page's session
  const frames = frame_server();
  const value = (at, expression) =>
    call('POST', `${at}/execute/sync`, { script: `return (${expression});`, args: [] });
  const restarts = [];
  const restart = async (why) => {
    const status = await call('GET', '/status', undefined, 5_000).then(
        () => 'still answers', () => 'does not answer either');
    restarts.push(`${why}; the driver's /status ${status}; the driver started again`);
    current = null;
    await stop();
    await start();
  };
  // A window of a browser of its own, before any page is in it. On a loaded machine the driver
  // has been seen to hang for good starting the browser: the driver is then started again and
  // the window opened anew (twice at most). Nothing a page does is tried again here.
  const open_window = async (width, height) => {
    for (let tries = 0;; ++tries) {
      try {
        if (current) {
          await call('DELETE', current).catch(() => {});
        }
        const at = (current = await session());
        await call('POST', `${at}/window/rect`, { width, height });
        return at;
      } catch (e) {
        if (tries === 2) {
          throw e;
        }
        await restart(`no window (${e.message})`);
      }
    }
  };
  const open = async (url, { width = 1280, height = 900 } = {}) => {
    // The window's size is the viewport's and its frame's: sized again by what the frame
    // takes, once the first size has come into force.
    const at = await open_window(width, height);
    await call('POST', `${at}/url`, { url });
    let inner = [];
    for (let tries = 0; tries < 20; ++tries) {
      const seen = await value(at, '[window.innerWidth, window.innerHeight]');
      if (seen[0] === inner[0] && seen[1] === inner[1]) {
        break;
      }
      inner = seen;
      await pause(50);
    }
    if (inner[0] !== width || inner[1] !== height) {
      await call('POST', `${at}/window/rect`,
                 { width: 2 * width - inner[0], height: 2 * height - inner[1] });
      await pause(200);
    }
    // Narrower than the window can be (its toolbar): the page in a frame of that size.
    const [now_width, now_height] = await value(at, '[window.innerWidth, window.innerHeight]');
    if (now_width !== width || now_height !== height) {
      const frame = `<!DOCTYPE html><body style="margin:0"><iframe src="${url}" ` +
                    `style="border:0;width:${width}px;height:${height}px"></iframe>`;
      await call('POST', `${at}/url`, { url: await frames.serve(frame) });
      await pause(300);
      await call('POST', `${at}/frame`, { id: 0 });
    }
    return {
      errors: [],
      value: (expression) => value(at, expression),
      wait_for: async (expression, timeout) => {
        const end = Date.now() + timeout;
        while (!(await value(at, expression))) {
          if (Date.now() > end) {
            throw new Error(`timed out after ${timeout} ms waiting for ${expression}`);
          }
          await pause(100);
        }
      },
      screenshot: async (path) =>
        writeFileSync(path, Buffer.from(await call('GET', `${at}/screenshot`), 'base64')),
      // The file `path` chosen in the file input `selector`, as a person picks it.
      choose_file: async (selector, path) => {
        const element = await call('POST', `${at}/element`, { using: 'css selector', value: selector });
        await call('POST', `${at}/element/${Object.values(element)[0]}/value`, { text: path });
      },
      close: async () => {
        current = null;
        await call('DELETE', at);
      },
    };
  };
  return {
    name: 'webkit',
    get pid() {
      return driver.pid;
    },
    restarts,
    restart,
    // Known once a page has been opened.
    version: async () => browser_version,
    // Each page is a browser of its own: one session, one window, and one at a time (a page
    // left open by a failed test is closed here).
    open,
    close: async () => {
      frames.close();
      await stop();
    },
  };
}

// `compositing`: WebKit's pages composited (see webkit_browser); the other engines run without
// their GPU either way.
export function launch(name, { compositing = false } = {}) {
  if (!engines.includes(name)) {
    throw new Error(`no engine ${name}: ${engines.join(', ')}`);
  }
  return name === 'webkit' ? webkit_browser(compositing) : puppeteer_browser(name);
}

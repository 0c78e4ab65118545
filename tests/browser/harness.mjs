// Starts what a browser test needs, all on this machine: the fake books server,
// the real viewer binary, nginx in front of it (from deploy/), and Chromium driven
// by Playwright. Requests to the content-delivery network are answered from the
// pinned npm packages; any other outside request is refused.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { FakeBooksServer } from './fake_books_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = process.env.ARKO_SOURCE_DIR || path.resolve(here, '../..');
const viewerBinary = process.env.ARKO_VIEWER_BINARY || path.join(sourceDir, 'build/src/arko_books_viewer');
const modules = path.join(here, 'node_modules');

export const CDN_HOST = 'cdn.jsdelivr.net';

// npm package name and the version the pages pin, per CDN package.
const cdnPackages = {
  bootstrap: '5.3.3',
  'bootstrap-icons': '1.11.3',
  mermaid: '10.9.8',
};

const contentTypes = {
  '.css': 'text/css; charset=utf-8',
  '.js': 'application/javascript; charset=utf-8',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.map': 'application/json',
};

// The npm file behind a CDN address "/npm/NAME@VERSION/FILE", or null.
export function cdnFile(url) {
  const match = /^\/npm\/((?:@[^/]+\/)?[^@/]+)@([^/]+)\/(.+)$/.exec(new URL(url).pathname);
  if (!match) return null;
  const [, name, version, file] = match;
  if (cdnPackages[name] !== version) return null;
  const installed = JSON.parse(fs.readFileSync(path.join(modules, name, 'package.json'), 'utf8')).version;
  if (installed !== version) throw new Error(`${name}@${installed} installed, pages pin ${version}`);
  const full = path.join(modules, name, file);
  return full.startsWith(path.join(modules, name) + path.sep) && fs.existsSync(full) ? full : null;
}

export function sriOf(file) {
  return 'sha384-' + crypto.createHash('sha384').update(fs.readFileSync(file)).digest('base64');
}

function waitFor(check, what, limitMs = 10000) {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const poll = async () => {
      if (await check()) return resolve();
      if (Date.now() - started > limitMs) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(poll, 50);
    };
    poll();
  });
}

function connects(target) {
  return new Promise((resolve) => {
    const socket = net.connect(target);
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function findOnPath(program) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* next */ }
  }
  for (const dir of ['/usr/sbin', '/usr/bin']) {
    const candidate = path.join(dir, program);
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error(`${program} not found on PATH`);
}

// Debian's Chromium, headless, without traffic of its own in the background.
export function launchBrowser() {
  return chromium.launch({
    executablePath: findOnPath('chromium'),
    headless: true,
    // The sandbox cannot run as root; elsewhere it stays on.
    chromiumSandbox: process.getuid() !== 0,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    ],
  });
}

// Only what the viewer needs, plus the sanitizers' options of a sanitized build.
function viewerEnv(home) {
  const env = { PATH: process.env.PATH, HOME: home, NO_COLOR: '1' };
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS', 'TSAN_OPTIONS', 'ASAN_SYMBOLIZER_PATH']) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  return env;
}

class Child {
  constructor(name, command, args, options) {
    this.name = name;
    this.log = fs.openSync(path.join(options.logDir, `${name}.log`), 'a');
    this.process = spawn(command, args, { ...options.spawn, stdio: ['ignore', this.log, this.log] });
    this.exited = new Promise((resolve) => this.process.once('exit', resolve));
  }

  get running() { return this.process.exitCode === null && this.process.signalCode === null; }

  async stop() {
    if (this.running) {
      this.process.kill('SIGTERM');
      const killer = setTimeout(() => this.process.kill('SIGKILL'), 3000);
      await this.exited;
      clearTimeout(killer);
    }
    fs.closeSync(this.log);
  }
}

export class Stack {
  async start() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'arko-browser-'));
    this.home = path.join(this.root, 'home');
    fs.mkdirSync(this.home);
    this.books = new FakeBooksServer(path.join(this.root, 'books.sock'));
    await this.books.start();

    const logDir = this.root;
    this.viewer = new Child('viewer', viewerBinary, ['serve', '--socket', this.books.socketPath], {
      logDir,
      spawn: { cwd: this.home, env: viewerEnv(this.home) },
    });
    this.viewerSocket = path.join(this.home, 'arko/var/sockets/arko_books_viewer.sock');
    await waitFor(async () => {
      if (!this.viewer.running) throw new Error(`viewer exited:\n${this.logs('viewer')}`);
      return fs.existsSync(this.viewerSocket) && connects(this.viewerSocket);
    }, 'the viewer socket');

    await this.#startNginx(logDir);
    await this.#startEmbedder();

    this.browser = await launchBrowser();
    return this;
  }

  async #startNginx(logDir) {
    const port = await freePort();
    this.origin = `http://127.0.0.1:${port}`;
    const prefix = path.join(this.root, 'nginx');
    for (const dir of ['', 'temp', 'logs']) fs.mkdirSync(path.join(prefix, dir), { recursive: true });
    const server = fs.readFileSync(path.join(sourceDir, 'deploy/nginx/arko_books_viewer.conf'), 'utf8')
      .replaceAll('@LISTEN@', `127.0.0.1:${port}`)
      .replaceAll('@VIEWER_SOCKET@', this.viewerSocket)
      .replaceAll('@STATIC_ROOT@', path.join(sourceDir, 'deploy/static'));
    fs.writeFileSync(path.join(prefix, 'server.conf'), server);
    const temp = (name) => path.join(prefix, 'temp', name);
    fs.writeFileSync(path.join(prefix, 'nginx.conf'), [
      // Workers of a root master would switch to an account that cannot reach the socket.
      process.getuid() === 0 ? 'user root;' : '',
      'daemon off;',
      'worker_processes 1;',
      `pid ${path.join(prefix, 'nginx.pid')};`,
      `error_log ${path.join(prefix, 'logs/error.log')} warn;`,
      'events { worker_connections 256; }',
      'http {',
      '  access_log off;',
      `  client_body_temp_path ${temp('body')};`,
      `  proxy_temp_path ${temp('proxy')};`,
      `  fastcgi_temp_path ${temp('fastcgi')};`,
      `  uwsgi_temp_path ${temp('uwsgi')};`,
      `  scgi_temp_path ${temp('scgi')};`,
      `  include ${path.join(prefix, 'server.conf')};`,
      '}',
      '',
    ].join('\n'));
    const nginx = findOnPath('nginx');
    this.nginx = new Child('nginx', nginx,
      ['-p', prefix, '-c', path.join(prefix, 'nginx.conf'), '-e', path.join(prefix, 'logs/error.log')],
      { logDir, spawn: { cwd: prefix } });
    await waitFor(async () => {
      if (!this.nginx.running) throw new Error(`nginx exited:\n${this.logs('nginx')}`);
      return connects({ host: '127.0.0.1', port });
    }, 'nginx');
  }

  // A second local origin for pages that frame the viewer's pages: a real server,
  // since Chromium keeps pages it cannot place on the loopback from framing local ones.
  async #startEmbedder() {
    this.embedderPages = {};
    this.embedder = http.createServer((req, res) => {
      const body = this.embedderPages[req.url];
      res.writeHead(body === undefined ? 404 : 200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(body ?? 'not found');
    });
    await new Promise((resolve) => this.embedder.listen(0, '127.0.0.1', resolve));
    this.embedderOrigin = `http://127.0.0.1:${this.embedder.address().port}`;
  }

  logs(name) {
    try { return fs.readFileSync(path.join(this.root, `${name}.log`), 'utf8'); } catch { return ''; }
  }

  // A fresh browser context whose CDN requests are served from node_modules;
  // `device` holds Playwright's context options (viewport, phone emulation).
  async newPage({ storage, device } = {}) {
    const context = await this.browser.newContext(device);
    this.cdnRequests = [];
    await context.route('**/*', async (route) => {
      const url = new URL(route.request().url());
      if ([this.origin, this.embedderOrigin].includes(url.origin) || url.protocol === 'data:') return route.continue();
      if (url.host === CDN_HOST) {
        const file = cdnFile(url.href);
        this.cdnRequests.push(url.href);
        if (!file) return route.fulfill({ status: 404, body: 'not in the pinned packages' });
        return route.fulfill({
          status: 200,
          body: fs.readFileSync(file),
          headers: {
            'content-type': contentTypes[path.extname(file)] || 'application/octet-stream',
            'access-control-allow-origin': '*',
          },
        });
      }
      return route.abort('blockedbyclient');
    });
    if (storage) {
      await context.addInitScript((entries) => {
        if (sessionStorage.getItem('__seeded')) return;
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
        sessionStorage.setItem('__seeded', '1');
      }, storage);
    }
    const page = await context.newPage();
    page.consoleMessages = [];
    page.on('console', (message) => page.consoleMessages.push(message.text()));
    page.on('pageerror', (error) => page.consoleMessages.push(`pageerror: ${error.message}`));
    return page;
  }

  async stop() {
    await this.browser?.close().catch(() => {});
    this.embedder?.closeAllConnections();
    await new Promise((resolve) => (this.embedder ? this.embedder.close(resolve) : resolve()));
    await this.nginx?.stop();
    await this.viewer?.stop();
    await this.books?.stop();
    if (process.env.ARKO_KEEP_BROWSER_TMP) return;
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

// Keeps a broken run from hanging: every test file ends within this time.
export function guard(limitMs = 240000) {
  const timer = setTimeout(() => {
    console.error(`browser test file still running after ${limitMs} ms; stopping`);
    process.exit(1);
  }, limitMs);
  timer.unref();
}


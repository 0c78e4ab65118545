// scripts/demo as a newcomer runs it: the sample books server, the viewer and the
// front come up at the printed address, a walk through the pages shows the sample
// collection without an error, and Ctrl-C or the end of any one of the three stops
// them all and leaves no temporary directory behind.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CDN_HOST, Stack, freePort, guard, launchBrowser } from '../harness.mjs';

guard();
const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = process.env.ARKO_SOURCE_DIR || path.resolve(here, '../../..');

class Demo {
  async start() {
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'arko-demo-test-'));
    this.home = path.join(this.root, 'home');
    this.tmp = path.join(this.root, 'tmp');
    for (const dir of [this.home, this.tmp]) fs.mkdirSync(dir);
    const port = await freePort();
    // Its own session, as a terminal gives it: Ctrl-C reaches the whole group.
    this.process = spawn(path.join(sourceDir, 'scripts/demo'), [`127.0.0.1:${port}`], {
      cwd: this.home,
      detached: true,
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, HOME: this.home, TMPDIR: this.tmp, NO_COLOR: '1' },
    });
    this.output = '';
    for (const stream of [this.process.stdout, this.process.stderr]) stream.on('data', (d) => { this.output += d; });
    this.exited = new Promise((resolve) => this.process.once('exit', (code, signal) => resolve({ code, signal })));
    let ended = false;
    this.exited.then(() => { ended = true; });
    for (const started = Date.now(); !/^Open http:/m.test(this.output);) {
      if (ended) throw new Error(`scripts/demo ended before it was ready:\n${this.output}`);
      if (Date.now() - started > 120000) throw new Error(`scripts/demo not ready:\n${this.output}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    this.origin = /^Open (http:\/\/\S+?)\/? /m.exec(this.output)[1];
    assert.equal(this.origin, `http://127.0.0.1:${port}`);
    return this;
  }

  // Every process of the demo's session: the script and what it started.
  processes() {
    const ps = spawnSync('ps', ['-o', 'pid=,args=', '-s', String(this.process.pid)], { encoding: 'utf8' });
    return ps.stdout.split('\n').filter((line) => line.trim() !== '')
      .map((line) => ({ pid: Number(line.trim().split(/\s+/)[0]), args: line.trim().replace(/^\d+\s+/, '') }));
  }

  // The one process whose command line contains `part`.
  pidOf(part) {
    const found = this.processes().filter((p) => p.args.includes(part));
    assert.equal(found.length, 1, `one process ${part} among ${JSON.stringify(this.processes())}`);
    return found[0].pid;
  }

  async assertAllGone() {
    for (const started = Date.now(); this.processes().length > 0;) {
      if (Date.now() - started > 10000) assert.fail(`left running: ${JSON.stringify(this.processes())}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.deepEqual(fs.readdirSync(this.tmp), [], 'the temporary directories are removed');
  }

  async kill() {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      try { process.kill(-this.process.pid, 'SIGKILL'); } catch { /* already gone */ }
      await this.exited;
    }
    fs.rmSync(this.root, { recursive: true, force: true });
  }
}

// What a walk must not meet: console errors, uncaught exceptions, requests that fail
// or answer with an error status. The CDN's files are answered from the npm packages;
// the browser's own files (its PDF viewer's, under chrome: and chrome-extension:) are
// not the site's, and the viewer drops them when the walk leaves it mid-load.
function watchProblems(page) {
  const problems = [];
  const notTheSite = (url) => {
    const { host, protocol } = new URL(url);
    return host === CDN_HOST || protocol === 'chrome:' || protocol === 'chrome-extension:';
  };
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (error) => problems.push(`pageerror: ${error.message}`));
  page.on('requestfailed', (r) => { if (!notTheSite(r.url())) problems.push(`failed: ${r.url()} ${r.failure()?.errorText}`); });
  page.on('response', (r) => { if (r.status() >= 400 && !notTheSite(r.url())) problems.push(`${r.status()}: ${r.url()}`); });
  return problems;
}

async function follow(page, selector, pathname) {
  await Promise.all([page.waitForURL((url) => url.pathname === pathname), page.locator(selector).click()]);
}

describe('the walk through the sample collection', () => {
  const demo = new Demo();
  const stack = new Stack();

  before(async () => {
    await demo.start();
    stack.origin = demo.origin;
    stack.browser = await launchBrowser();
  });
  after(async () => {
    await stack.browser?.close().catch(() => {});
    await demo.kill();
  });

  test('home, a library, a book, its markdown page, the PDF viewer and a search with the AI panel', async () => {
    const page = await stack.newPage();
    // The files of Chromium's own PDF viewer come from the browser, not the network.
    await page.route((url) => ['chrome:', 'chrome-extension:'].includes(url.protocol), (route) => route.continue());
    const problems = watchProblems(page);

    await page.goto(demo.origin + '/');
    assert.deepEqual(await page.locator('.library-name').allInnerTexts(), ['Coding', 'Literature', 'Arko Books Guide']);
    assert.match(await page.innerText('.world-stats'), /^3 libraries · 6 books$/);

    await follow(page, '.library-card:has-text("Coding")', '/library/coding');
    assert.equal(await page.innerText('h1'), 'Coding');
    assert.deepEqual(await page.locator('.books-section tbody a.fw-medium').allInnerTexts(),
      ['HTTP Basics', 'A Small SQL Primer', 'Shell Habits']);

    await follow(page, '.books-section a.fw-medium:has-text("HTTP Basics")', '/book/http-basics');
    assert.equal(await page.innerText('h1'), 'HTTP Basics');
    assert.deepEqual(await page.locator('tbody tr td a:not(.btn)').allInnerTexts(), ['Messages', 'Status Codes', 'Caching']);

    await follow(page, 'tbody a:not(.btn):has-text("Messages")', '/book/http-basics/page/messages');
    const content = page.locator('#page-content');
    assert.deepEqual(await content.locator('table th').allInnerTexts(), ['Method', 'Safe', 'Has a body', 'Typical use']);
    assert.equal(await content.locator('table tbody tr').count(), 5);
    const heading = content.locator('h2#anatomy');
    assert.equal(await heading.innerText(), 'Anatomy of an exchange');
    assert.equal(await heading.getAttribute('class'), 'lead-section');
    await content.locator('.mermaid-container .mermaid svg').waitFor();
    assert.match(await content.locator('.mermaid svg').textContent(), /Browser.*Server/s);
    assert.equal(await content.locator('pre code').count(), 2);
    assert.equal(await content.locator('blockquote').count(), 1);
    assert.deepEqual(await content.locator('input[type=checkbox]').evaluateAll((boxes) => boxes.map((b) => b.checked)),
      [true, true, false, false]);
    assert.equal(await content.locator('img').evaluate((img) => img.complete && img.naturalWidth), 120);

    const pdf = page.waitForResponse((r) => new URL(r.url()).pathname.startsWith('/pdf/'));
    await follow(page, 'a[title="View entire book as PDF"]', '/book/http-basics/pdf/viewer');
    assert.equal(await page.getAttribute('iframe.pdf-frame', 'src'), '/book/http-basics/pdf');
    const answer = await pdf;
    assert.equal(answer.status(), 200);
    assert.equal(answer.headers()['content-type'], 'application/pdf');
    // The frame holds Chromium's PDF viewer; the file itself is asked for once more.
    const file = await page.request.get(answer.url());
    assert.match((await file.body()).toString('latin1'), /^%PDF-1\.\d[\s\S]*%%EOF\s*$/);

    await page.goto(demo.origin + '/search');
    await page.fill('#search-input', 'How does caching work?');
    await Promise.all([page.waitForURL((url) => url.searchParams.get('q') === 'How does caching work?'),
      page.press('#search-input', 'Enter')]);
    const questions = await page.locator('.result-card .card-title').allInnerTexts();
    assert.equal(questions[0].trim(), 'How does HTTP caching work?');
    await page.locator('#ai-summary-content').waitFor({ state: 'visible' });
    assert.match(await page.innerHTML('#ai-summary-content'), /^<p><strong>How does HTTP caching work\?<\/strong> /);

    assert.deepEqual(problems, []);
    await page.context().close();
  });

  test('Ctrl-C stops all three and removes the temporary directory', async () => {
    process.kill(-demo.process.pid, 'SIGINT');
    assert.deepEqual(await demo.exited, { code: 130, signal: null });
    await demo.assertAllGone();
  });
});

describe('the end of any one of the three', () => {
  const cases = [
    { name: 'the sample books server', part: 'sample_books_server.mjs', line: 'the sample books server ended' },
    { name: 'the viewer', part: ' serve --socket ', line: 'the viewer ended' },
    { name: 'nginx', part: 'nginx: master process', line: 'the nginx front ended' },
  ];
  for (const { name, part, line } of cases) {
    test(`${name} ending stops the others and removes the temporary directory`, async () => {
      const demo = await new Demo().start();
      try {
        process.kill(demo.pidOf(part), 'SIGTERM');
        const { code } = await demo.exited;
        assert.notEqual(code, 0);
        assert.match(demo.output, new RegExp(`^demo: ${line}`, 'm'));
        await demo.assertAllGone();
      } finally {
        await demo.kill();
      }
    });
  }
});

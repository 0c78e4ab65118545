// The import page's script: the form's toggles, the import request, the alerts,
// and the job log polled every 2 s after each poll ends (on a paused page clock).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Stack, guard } from '../harness.mjs';

guard();
const stack = new Stack();

before(async () => {
  await stack.start();
  stack.books.methods['libraries.list'] = () => ({
    result: { libraries: [{ name: 'alpha', displayName: 'Alpha' }, { name: 'beta', displayName: 'Beta' }] },
  });
});
after(async () => { await stack.stop(); });

const shown = (page, id) => page.evaluate((i) => {
  const element = document.getElementById(i);
  return element !== null && element.offsetParent !== null;
}, id);

const uncaught = (page) => page.consoleMessages.filter((m) => m.startsWith('pageerror'));

const AMBER = 'rgb(210, 153, 34)';
const RED = 'rgb(248, 81, 73)';
const GREEN = 'rgb(63, 185, 80)';

// A page whose timers run only when the test moves the clock.
async function pausedPage() {
  const page = await stack.newPage();
  await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
  await page.clock.pauseAt(new Date('2026-01-01T00:00:01Z'));
  return page;
}

// Answers POST /api/import with `answer` and each poll with the next of `polls`
// (the last one repeats); records what the page asked.
async function scriptImport(page, answer, polls) {
  const seen = { imports: [], polls: [] };
  await page.route('**/api/import', async (route) => {
    seen.imports.push(route.request().postData());
    await answer(route);
  });
  await page.route('**/api/import/log/**', async (route) => {
    seen.polls.push(new URL(route.request().url()).pathname);
    const next = polls[Math.min(seen.polls.length - 1, polls.length - 1)];
    await next(route);
  });
  return seen;
}

const json = (body, status = 200) => (route) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
const text = (body, status = 502) => (route) => route.fulfill({ status, contentType: 'text/plain', body });

async function openImport(page) {
  await page.goto(stack.origin + '/import');
  await page.waitForSelector('#import-form');
}

// Route handlers run on this side: wait, bounded, for the polls they record.
async function waitForPolls(seen, count) {
  for (let i = 0; i < 200 && seen.polls.length < count; i++) await new Promise((r) => setTimeout(r, 10));
  assert.equal(seen.polls.length, count);
}

describe('the form', () => {
  test('lists the libraries, then the new option; the first is chosen', async () => {
    const page = await stack.newPage();
    await openImport(page);
    const options = await page.$$eval('#namespace option', (list) => list.map((o) => [o.value, o.textContent, o.selected]));
    assert.deepEqual(options, [['alpha', 'Alpha', true], ['beta', 'Beta', false], ['_new', '+ New namespace...', false]]);
    assert.equal(await shown(page, 'new-namespace-group'), false);
    await page.context().close();
  });

  test('without libraries from the books server, "_new" is chosen and its field shows', async () => {
    const listed = stack.books.methods['libraries.list'];
    delete stack.books.methods['libraries.list'];  // the fake then answers an RPC error
    try {
      const page = await stack.newPage();
      await openImport(page);
      assert.deepEqual(await page.$$eval('#namespace option', (l) => l.map((o) => [o.value, o.selected])), [['_new', true]]);
      assert.equal(await shown(page, 'new-namespace-group'), true);
      await page.context().close();
    } finally {
      stack.books.methods['libraries.list'] = listed;
    }
  });

  test('source, new-library and reset toggles show and hide their parts', async () => {
    const page = await stack.newPage();
    await openImport(page);
    const state = async () => ({
      git: await shown(page, 'git-url-group'),
      options: await shown(page, 'git-options'),
      local: await shown(page, 'local-path-group'),
      fresh: await shown(page, 'new-namespace-group'),
      warning: await shown(page, 'reset-warning'),
    });
    assert.deepEqual(await state(), { git: true, options: true, local: false, fresh: false, warning: false });

    await page.click('label[for="source_local"]');
    assert.deepEqual(await state(), { git: false, options: false, local: true, fresh: false, warning: false });
    await page.selectOption('#namespace', '_new');
    assert.equal(await shown(page, 'new-namespace-group'), true);
    await page.selectOption('#namespace', 'beta');
    assert.equal(await shown(page, 'new-namespace-group'), false);

    await page.click('label[for="source_git"]');
    await page.check('#reset');
    assert.deepEqual(await state(), { git: true, options: true, local: false, fresh: false, warning: true });
    await page.uncheck('#reset');
    assert.equal(await shown(page, 'reset-warning'), false);
    await page.context().close();
  });

  test('the request carries every field in order, also those of the other source', async () => {
    const page = await stack.newPage();
    const seen = await scriptImport(page, json({ error: 'no' }), []);
    await openImport(page);
    await page.fill('#git_url', 'https://example.org/a.git');
    await page.click('label[for="source_local"]');
    await page.fill('#local_path', '~/docs');
    await page.selectOption('#namespace', '_new');
    await page.fill('#new_namespace', 'fresh_one');
    await page.fill('#code_root', '/srv/code');
    await page.click('#import-btn');
    await page.waitForSelector('#import-alert .alert');
    assert.equal(seen.imports.length, 1);
    const body = seen.imports[0];
    assert.deepEqual(Object.keys(JSON.parse(body)),
      ['source_type', 'git_url', 'local_path', 'namespace', 'new_namespace', 'code_root', 'pull', 'reset', 'push_ai']);
    assert.deepEqual(JSON.parse(body), {
      source_type: 'local', git_url: 'https://example.org/a.git', local_path: '~/docs', namespace: '_new',
      new_namespace: 'fresh_one', code_root: '/srv/code', pull: true, reset: false, push_ai: true,
    });
    await page.context().close();
  });
});

describe('refusals and failures', () => {
  const cases = [
    { name: 'a refusal is a warning with the message as text', answer: json({ error: '<b>No</b> such repo & co' }, 400),
      kind: 'alert-warning', message: '<b>No</b> such repo & co' },
    { name: 'a non-JSON answer is a danger alert', answer: text('Connection failed: gone'),
      kind: 'alert-danger', prefix: 'Import request failed: ' },
    { name: 'a failed request is a danger alert', answer: (route) => route.abort('failed'),
      kind: 'alert-danger', prefix: 'Import request failed: ' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await stack.newPage();
      await scriptImport(page, c.answer, []);
      await openImport(page);
      await page.fill('#git_url', 'https://example.org/a.git');
      await page.click('#import-btn');
      const alert = await page.waitForSelector('#import-alert .alert');
      assert.equal(await alert.evaluate((a, kind) => a.classList.contains(kind), c.kind), true);
      const message = await alert.textContent();
      if (c.message !== undefined) assert.equal(message, c.message);
      else assert.ok(message.startsWith(c.prefix) && message.length > c.prefix.length, message);
      assert.equal(await alert.evaluate((a) => a.children.length), 0);
      assert.equal(await shown(page, 'import-form-section'), true);
      assert.equal(await shown(page, 'import-progress-section'), false);
      assert.deepEqual(uncaught(page), []);
      await page.context().close();
    });
  }
});

describe('the job log', () => {
  const first = ['Cloning <b>repo</b> into ~/code', 'Imported 12 books', '3 files failed'];
  const grown = [...first, 'warning: parse error in a.md', 'Total: 5 books'];

  test('grows by the new lines only, coloured by their content, every 2 s after a poll ends', async () => {
    const page = await pausedPage();
    const seen = await scriptImport(page, json({ jobId: 'job/7 a' }), [
      json({ lines: first, done: false }),
      text('not json', 500),
      json({ lines: grown, done: false }),
    ]);
    await openImport(page);
    await page.click('#import-btn');
    await page.waitForSelector('#log .log-line');
    await waitForPolls(seen, 1);
    assert.equal(seen.polls[0], '/api/import/log/job%2F7%20a');
    assert.equal(await shown(page, 'import-form-section'), false);
    assert.equal(await shown(page, 'import-progress-section'), true);
    assert.equal((await page.textContent('#status-badge')).trim(), 'Running...');
    assert.equal(await page.$$eval('#log .log-line', (l) => l.length), 3);

    await page.clock.runFor(1999);
    assert.equal(seen.polls.length, 1);
    await page.clock.runFor(1);
    await waitForPolls(seen, 2);  // this one fails: logged, retried
    for (let i = 0; i < 200 && !page.consoleMessages.some((m) => m.startsWith('Poll error:')); i++) {
      await new Promise((r) => setTimeout(r, 10));
    }
    assert.ok(page.consoleMessages.some((m) => m.startsWith('Poll error:')), page.consoleMessages.join('\n'));
    assert.equal(await page.$$eval('#log .log-line', (l) => l.length), 3);

    await page.clock.runFor(2000);
    await waitForPolls(seen, 3);
    await page.waitForFunction(() => document.querySelectorAll('#log .log-line').length === 5);
    const lines = await page.$$eval('#log .log-line', (l) => l.map((e) => [e.textContent, e.style.color, e.children.length]));
    assert.deepEqual(lines, [
      [grown[0], '', 0],
      [grown[1], GREEN, 0],
      [grown[2], RED, 0],
      [grown[3], AMBER, 0],
      [grown[4], GREEN, 0],
    ]);
    assert.deepEqual(uncaught(page), []);
    assert.equal(await shown(page, 'nav-links'), false);
    await page.context().close();
  });

  const badges = [
    { result: 'success', label: 'Complete', icon: 'bi-check-circle', colour: 'bg-success' },
    { result: 'danger', label: 'Failed', icon: 'bi-x-circle', colour: 'bg-danger' },
    { result: 'partial', label: 'Done with warnings', icon: 'bi-exclamation-circle', colour: 'bg-warning' },
  ];
  for (const b of badges) {
    test(`done with result "${b.result}" shows "${b.label}" and ends polling`, async () => {
      const page = await pausedPage();
      const seen = await scriptImport(page, json({ jobId: 'j1' }), [
        json({ lines: ['Imported 1 book'], done: true, result_type: b.result }),
      ]);
      await openImport(page);
      await page.click('#import-btn');
      await page.waitForSelector('#nav-links', { state: 'visible' });
      const badge = await page.$eval('#status-badge', (e) => ({
        text: e.textContent.trim(), icon: e.querySelector('i')?.className ?? '',
        spinner: e.querySelector('.spinner-border') !== null, classes: e.className,
      }));
      assert.equal(badge.text, b.label);
      assert.ok(badge.icon.includes(b.icon), badge.icon);
      assert.ok(badge.classes.includes(b.colour), badge.classes);
      assert.equal(badge.spinner, false);
      await page.clock.runFor(10000);
      assert.equal(seen.polls.length, 1);
      await page.context().close();
    });
  }
});

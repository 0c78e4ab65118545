// The markdown-to-PDF page's script: the list, conversion, copy buttons, delete
// and the filter, with its /api/ calls answered by request interception.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Stack, guard } from '../harness.mjs';

guard();
const stack = new Stack();

before(async () => { await stack.start(); });
after(async () => { await stack.stop(); });

const EMPTY = 'No PDFs generated yet. Use the form above to convert a markdown URL.';
const json = (body, status = 200) => (route) => route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
const text = (body, status = 502) => (route) => route.fulfill({ status, contentType: 'text/plain', body });

const ITEMS = [
  { title: '<b>Guide</b> & "more"', hash: 'aa11', sourceUrl: 'https://example.org/docs/guide.md', sizeKb: 12.5 },
  { hash: 'bb22', sizeKb: 3 },
  { title: '', hash: 'cc33', sourceUrl: '', sizeKb: 40 },
];

// Answers GET /api/url-pdfs with each of `lists` in turn (the last repeats), and
// records every /api/ request the page makes.
async function openConvert(page, lists, routes = {}) {
  const seen = [];
  let listed = 0;
  await page.route('**/api/**', async (route) => {
    const request = route.request();
    const path = new URL(request.url()).pathname;
    seen.push({ method: request.method(), path, body: request.postData() });
    if (path === '/api/url-pdfs') return lists[Math.min(listed++, lists.length - 1)](route);
    const handler = routes[`${request.method()} ${path}`];
    return handler ? handler(route) : route.fulfill({ status: 404, body: 'not scripted' });
  });
  await page.goto(stack.origin + '/pdf/convert');
  return seen;
}

const listMessage = (page) => page.waitForFunction(
  () => document.querySelector('#pdf-table-container p')?.textContent ?? null).then((h) => h.jsonValue());

const rows = (page) => page.$$eval('#pdf-table .pdf-row', (list) => list.map((row) => {
  const cells = row.querySelectorAll('td');
  return {
    title: cells[0].textContent.trim(),
    titleIsCode: cells[0].querySelector('code') !== null,
    markup: cells[0].querySelector('b') !== null,
    href: cells[0].querySelector('a').getAttribute('href'),
    source: cells[1].textContent,
    tooltip: cells[1].querySelector('span').title,
    size: cells[2].textContent,
    visible: row.style.display !== 'none',
  };
}));

// Route handlers run on this side: wait, bounded, for what they record.
async function until(check) {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((resolve) => setTimeout(resolve, 10));
}

const uncaught = (page) => page.consoleMessages.filter((m) => m.startsWith('pageerror'));

describe('the list', () => {
  const messages = [
    { name: 'an empty list', answer: json({ items: [] }), message: EMPTY },
    { name: 'an answer without items', answer: json({ total: 0 }), message: EMPTY },
    { name: 'a non-JSON answer', answer: text('Connection failed: No such file or directory'), message: 'Could not load PDFs.' },
    { name: 'a failed request', answer: (route) => route.abort('failed'), message: 'Could not load PDFs.' },
  ];
  for (const c of messages) {
    test(`${c.name} shows "${c.message}"`, async () => {
      const page = await stack.newPage();
      await openConvert(page, [c.answer]);
      assert.equal(await listMessage(page), c.message);
      assert.deepEqual(uncaught(page), []);
      await page.context().close();
    });
  }

  test('the books server down: the page is served and the list cannot load', async () => {
    const page = await stack.newPage();
    await page.goto(stack.origin + '/pdf/convert');
    assert.equal(await listMessage(page), 'Could not load PDFs.');
    assert.deepEqual(uncaught(page), []);
    await page.context().close();
  });

  test('rows show titles as text, the hash without a title, "-" without a source', async () => {
    const page = await stack.newPage();
    await openConvert(page, [json({ items: ITEMS })]);
    await page.waitForSelector('#pdf-table');
    assert.deepEqual(await page.$$eval('#pdf-table th', (h) => h.map((e) => e.textContent)), ['Title', 'Source', 'Size', 'Actions']);
    assert.deepEqual(await rows(page), [
      { title: ITEMS[0].title, titleIsCode: false, markup: false, href: '/pdf/aa11', source: ITEMS[0].sourceUrl,
        tooltip: ITEMS[0].sourceUrl, size: '12.5 KB', visible: true },
      { title: 'bb22', titleIsCode: true, markup: false, href: '/pdf/bb22', source: '-', tooltip: '', size: '3 KB', visible: true },
      { title: 'cc33', titleIsCode: true, markup: false, href: '/pdf/cc33', source: '-', tooltip: '', size: '40 KB', visible: true },
    ]);
    await page.context().close();
  });

  test('the filter compares in lower case and a reloaded list shows every row', async () => {
    const page = await stack.newPage();
    const seen = await openConvert(page, [json({ items: ITEMS })], {
      'POST /api/url-pdf/convert': json({ hash: 'dd44', title: 'New', sourceUrl: 'https://example.org/new.md' }),
    });
    await page.waitForSelector('#pdf-table');
    const visible = async () => (await rows(page)).map((r) => r.visible);
    await page.fill('#pdf-filter', 'MD');
    assert.deepEqual(await visible(), [true, false, false]);
    await page.fill('#pdf-filter', 'BB2');
    assert.deepEqual(await visible(), [false, true, false]);
    await page.fill('#pdf-filter', '40 kb');
    assert.deepEqual(await visible(), [false, false, true]);
    await page.fill('#pdf-filter', 'delete');  // the buttons' labels are not row text
    assert.deepEqual(await visible(), [false, false, false]);
    await page.fill('#pdf-filter', '');
    assert.deepEqual(await visible(), [true, true, true]);

    await page.fill('#pdf-filter', 'guide');
    await page.fill('#url', 'https://example.org/new.md');
    await page.click('#convert-btn');
    await page.waitForSelector('#convert-alert .alert-success');
    await page.waitForFunction(() => document.querySelectorAll('#pdf-table .pdf-row').length === 3
      && [...document.querySelectorAll('#pdf-table .pdf-row')].every((r) => r.style.display !== 'none'));
    assert.equal(seen.filter((r) => r.path === '/api/url-pdfs').length, 2);
    assert.equal(await page.inputValue('#pdf-filter'), 'guide');
    await page.context().close();
  });
});

describe('conversion', () => {
  test('success fills the result, says where from, and reloads the list', async () => {
    const page = await stack.newPage();
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const answer = { hash: 'ee55', title: '<i>Fresh</i> & new', sourceUrl: 'https://example.org/<x>.md' };
    const seen = await openConvert(page, [json({ items: [] })], {
      'POST /api/url-pdf/convert': async (route) => { await held; await json(answer)(route); },
    });
    await listMessage(page);
    await page.fill('#url', 'https://example.org/<x>.md');
    await page.fill('#title', 'Mine');
    await page.click('#convert-btn');
    await page.waitForFunction(() => document.getElementById('convert-btn').disabled);
    assert.equal((await page.textContent('#convert-btn')).trim(), 'Converting...');
    release();

    const alert = await page.waitForSelector('#convert-alert .alert-success');
    assert.equal(await alert.textContent(), 'PDF generated successfully from https://example.org/<x>.md');
    assert.equal(await alert.evaluate((a) => a.querySelector('code')?.textContent), 'https://example.org/<x>.md');
    assert.equal(await page.textContent('#result-title'), answer.title);
    assert.equal(await page.$eval('#result-title', (e) => e.children.length), 0);
    assert.equal(await page.getAttribute('#result-view-btn', 'href'), '/pdf/ee55');
    assert.equal(await page.getAttribute('#result-download-btn', 'href'), '/pdf/ee55');
    assert.equal(await page.inputValue('#permalink-input'), stack.origin + '/pdf/ee55');
    assert.equal(await page.isVisible('#convert-result'), true);
    assert.equal(await page.$eval('#convert-btn', (b) => b.disabled), false);
    assert.equal((await page.textContent('#convert-btn')).trim(), 'Convert to PDF');

    const convert = seen.find((r) => r.path === '/api/url-pdf/convert');
    assert.equal(convert.body, JSON.stringify({ url: 'https://example.org/<x>.md', title: 'Mine' }));
    await until(() => seen.filter((r) => r.path === '/api/url-pdfs').length === 2);
    assert.equal(seen.filter((r) => r.path === '/api/url-pdfs').length, 2);
    await page.context().close();
  });

  const failures = [
    { name: 'the books server\'s error as text', answer: json({ error: '<b>404</b> fetching source' }, 400),
      check: (message) => assert.equal(message, '<b>404</b> fetching source') },
    { name: '"Conversion failed: " for a non-JSON answer', answer: text('Request failed: reset'),
      check: (message) => assert.match(message, /^Conversion failed: .+/) },
    { name: '"Conversion failed: " for a failed request', answer: (route) => route.abort('failed'),
      check: (message) => assert.match(message, /^Conversion failed: .+/) },
  ];
  for (const f of failures) {
    test(`a failure shows ${f.name} and leaves the list`, async () => {
      const page = await stack.newPage();
      const seen = await openConvert(page, [json({ items: ITEMS })], { 'POST /api/url-pdf/convert': f.answer });
      await page.waitForSelector('#pdf-table');
      await page.fill('#url', 'https://example.org/a.md');
      await page.click('#convert-btn');
      const alert = await page.waitForSelector('#convert-alert .alert-danger');
      f.check(await alert.textContent());
      assert.equal(await alert.evaluate((a) => a.children.length), 0);
      assert.equal(await page.isVisible('#convert-result'), false);
      assert.equal(await page.$eval('#convert-btn', (b) => b.disabled), false);
      assert.equal(seen.filter((r) => r.path === '/api/url-pdfs').length, 1);
      assert.equal((await rows(page)).length, 3);
      assert.deepEqual(uncaught(page), []);
      await page.context().close();
    });
  }
});

describe('copy buttons', () => {
  test('copy the permanent link and the row link, then show their icons again', async () => {
    const page = await stack.newPage();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.origin });
    await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
    await page.clock.pauseAt(new Date('2026-01-01T00:00:01Z'));
    await openConvert(page, [json({ items: ITEMS })], {
      'POST /api/url-pdf/convert': json({ hash: 'ff/66', title: 'T', sourceUrl: 'https://example.org/t.md' }),
    });
    await page.waitForSelector('#pdf-table');
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());

    await page.click('#pdf-table .pdf-row >> nth=1 >> button[title="Copy link"]');
    const rowButton = page.locator('#pdf-table .pdf-row >> nth=1 >> button[title="Copy link"] i');
    await page.waitForFunction(() => document.querySelectorAll('#pdf-table .pdf-row')[1]
      .querySelector('button[title="Copy link"] i').classList.contains('bi-check'));
    assert.equal(await clipboard(), stack.origin + '/pdf/bb22');
    await page.clock.runFor(2000);
    assert.ok((await rowButton.getAttribute('class')).includes('bi-link-45deg'));

    await page.fill('#url', 'https://example.org/t.md');
    await page.click('#convert-btn');
    await page.waitForSelector('#convert-result', { state: 'visible' });
    const copy = page.locator('#permalink-input + button');
    await copy.click();
    await page.waitForFunction(() => document.querySelector('#permalink-input + button').textContent.includes('Copied!'));
    assert.equal(await clipboard(), stack.origin + '/pdf/ff%2F66');
    await page.clock.runFor(1999);
    assert.equal((await copy.textContent()).trim(), 'Copied!');
    await page.clock.runFor(1);
    assert.equal((await copy.textContent()).trim(), 'Copy');
    assert.equal(await copy.locator('i').getAttribute('class'), 'bi bi-clipboard');
    await page.context().close();
  });
});

describe('delete', () => {
  // Answers every dialog as told and records its kind and message.
  function dialogs(page, acceptConfirm) {
    const shown = [];
    page.on('dialog', async (dialog) => {
      shown.push([dialog.type(), dialog.message()]);
      if (dialog.type() === 'confirm' && !acceptConfirm) await dialog.dismiss();
      else await dialog.accept();
    });
    return shown;
  }

  const deletes = (seen) => seen.filter((r) => r.path.startsWith('/api/url-pdf/delete/'));
  const CONFIRM = ['confirm', 'Delete this PDF permanently?'];

  test('declining the confirmation sends nothing', async () => {
    const page = await stack.newPage();
    const shown = dialogs(page, false);
    const seen = await openConvert(page, [json({ items: ITEMS })]);
    await page.waitForSelector('#pdf-table');
    await page.click('#pdf-table .pdf-row >> nth=0 >> button[title="Delete"]');
    // A request made afterwards: a delete sent on declining would be seen before it.
    await page.evaluate(() => fetch('/api/url-pdfs').catch(() => {}));
    await until(() => seen.filter((r) => r.path === '/api/url-pdfs').length === 2);
    assert.deepEqual(shown, [CONFIRM]);
    assert.deepEqual(deletes(seen), []);
    assert.equal((await rows(page)).length, 3);
    await page.context().close();
  });

  test('a confirmed delete removes the row; the last one brings the empty message', async () => {
    const page = await stack.newPage();
    const shown = dialogs(page, true);
    const seen = await openConvert(page, [json({ items: ITEMS.slice(0, 2) }), json({ items: [] })], {
      'POST /api/url-pdf/delete/aa11': json({ success: true }),
      'POST /api/url-pdf/delete/bb22': json({ success: true }),
    });
    await page.waitForSelector('#pdf-table');
    await page.click('#pdf-table .pdf-row >> nth=0 >> button[title="Delete"]');
    await page.waitForFunction(() => document.querySelectorAll('#pdf-table .pdf-row').length === 1);
    assert.equal((await rows(page))[0].title, 'bb22');
    assert.equal(seen.filter((r) => r.path === '/api/url-pdfs').length, 1);

    await page.click('#pdf-table .pdf-row >> nth=0 >> button[title="Delete"]');
    assert.equal(await listMessage(page), EMPTY);
    assert.deepEqual(deletes(seen).map((r) => [r.method, r.body]), [['POST', null], ['POST', null]]);
    assert.equal(seen.filter((r) => r.path === '/api/url-pdfs').length, 2);
    assert.deepEqual(shown, [CONFIRM, CONFIRM]);
    await page.context().close();
  });

  const refusals = [
    { name: 'success false without a reason', answer: json({ success: false }), alert: 'Delete failed: Unknown error' },
    { name: 'success false with a reason', answer: json({ success: false, error: '<b>locked</b>' }), alert: 'Delete failed: <b>locked</b>' },
    { name: 'a non-JSON answer', answer: text('Connection failed: gone'), alert: 'Delete request failed' },
    { name: 'a failed request', answer: (route) => route.abort('failed'), alert: 'Delete request failed' },
  ];
  for (const r of refusals) {
    test(`${r.name}: "${r.alert}" and the row stays`, async () => {
      const page = await stack.newPage();
      const shown = dialogs(page, true);
      const seen = await openConvert(page, [json({ items: ITEMS })], { 'POST /api/url-pdf/delete/cc33': r.answer });
      await page.waitForSelector('#pdf-table');
      await page.click('#pdf-table .pdf-row >> nth=2 >> button[title="Delete"]');
      await until(() => shown.length === 2);
      assert.deepEqual(shown, [CONFIRM, ['alert', r.alert]]);
      assert.equal(deletes(seen).length, 1);
      assert.equal((await rows(page)).length, 3);
      assert.deepEqual(uncaught(page), []);
      await page.context().close();
    });
  }
});

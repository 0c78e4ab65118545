// The book page's scripts: the Versions dropdowns, voice input into the question
// form, and the rpc helper; the page view's diagrams in full-screen view.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Stack, guard } from '../harness.mjs';

guard();
const stack = new Stack();

const book = (name, pages = [{ path: 'intro', displayTitle: 'Intro' }, { path: 'ch/two', displayTitle: 'Two' }]) => ({
  result: { title: `Title of ${name}`, namespace: 'coding', libraryName: 'Coding', pages },
});

before(async () => { await stack.start(); });
after(async () => { await stack.stop(); });
beforeEach(() => {
  stack.books.reset();
  stack.books.methods['books.getPages'] = (params) => book(params.name);
});

async function until(check, limitMs = 10000) {
  for (const started = Date.now(); !check(); await new Promise((r) => setTimeout(r, 20))) {
    if (Date.now() - started > limitMs) throw new Error('condition not met in time');
  }
}

const json = (value, status = 200) => () => ({ status, json: value });
const uncaught = (page) => page.consoleMessages.filter((m) => m.startsWith('pageerror'));
const menuItems = (page, button) => page.locator(button).locator('xpath=following-sibling::ul[1]/li');

describe('Versions dropdown', () => {
  const banner = 'button[title="Versions"] >> nth=0';
  const row = 'tbody button[title="Versions"] >> nth=1';

  test('three versions: newest first, the first as current, links to their PDFs', async () => {
    const versions = [
      { date: '2024-01-01T10:00:00Z', hash: 'h1' },
      { date: '2024-02-01T10:00:00Z', hash: 'h2' },
      { date: '2024-03-01T10:00:00Z', hash: 'h3' },
    ];
    stack.books.api['GET /api/pdf-versions/rust'] = json(versions);
    const page = await stack.newPage();
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.origin });
    await page.goto(stack.origin + '/book/rust');
    assert.equal(await menuItems(page, banner).innerText(), 'Loading...');

    await page.click(banner);
    const items = menuItems(page, banner);
    await items.first().locator('a').waitFor();
    assert.equal(await items.count(), 3);
    const dates = await page.evaluate((list) => list.map((v) => new Date(v.date).toLocaleString()), versions);
    const labels = await items.locator('a > span').allInnerTexts();
    assert.deepEqual(labels, [`Current (${dates[2]})`, dates[1], dates[0]]);
    const links = await items.locator('a').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, ['/pdf/h3', '/pdf/h2', '/pdf/h1']);

    // The copy button copies the permalink without following the link.
    await items.first().locator('button[title="Copy permalink"]').click();
    await page.waitForFunction(() => document.querySelector('.versions-copy').textContent === 'Copied!');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), stack.origin + '/pdf/h3');
    assert.equal(new URL(page.url()).pathname, '/book/rust');
    assert.deepEqual(uncaught(page), []);
    await page.context().close();
  });

  test('a page row asks for that page\'s versions; an empty list says so', async () => {
    stack.books.api['GET /api/pdf-versions/rust/ch/two'] = json([]);
    const page = await stack.newPage();
    await page.goto(stack.origin + '/book/rust');
    await page.click(row);
    const items = menuItems(page, row);
    await items.first().locator('text=No versions yet').waitFor();
    assert.deepEqual(await items.allInnerTexts(), ['No versions yet — download PDF first']);
    assert.equal(await items.locator('a').count(), 0);
    assert.deepEqual(stack.books.apiRequests.map((r) => r.url), ['/api/pdf-versions/rust/ch/two']);
    await page.context().close();
  });

  test('a failing request or an answer that is not JSON shows the failure', async () => {
    for (const answer of [() => ({ status: 500, body: 'broken' }), json({ error: 'no list' })]) {
      stack.books.api['GET /api/pdf-versions/rust'] = answer;
      const page = await stack.newPage();
      await page.goto(stack.origin + '/book/rust');
      await page.click(banner);
      const items = menuItems(page, banner);
      await items.first().locator('text=Failed to load versions').waitFor();
      assert.equal(await items.count(), 1);
      assert.match(await items.first().locator('span').getAttribute('class'), /text-danger/);
      await page.context().close();
    }
  });

  test('a book name with quotes, backslashes, markup and line breaks reaches loadVersions unchanged', async () => {
    const name = 'O\'Brien "x" \\ <y> & </script>\nnext\u2028line 📚';
    const page = await stack.newPage();
    await page.goto(stack.origin + '/book/' + encodeURIComponent(name));
    assert.equal(stack.books.calls[0].params.name, name);
    await page.evaluate(() => {
      window.loadVersions = (button, bookName, pagePath) => { window.__arguments = [bookName, pagePath]; };
    });
    await page.click(banner);
    assert.deepEqual(await page.evaluate(() => window.__arguments), [name, '']);
    await page.click(row);
    assert.deepEqual(await page.evaluate(() => window.__arguments), [name, 'ch/two']);
    assert.equal(await page.locator('h1').textContent(), `Title of ${name}`);
    assert.deepEqual(uncaught(page), []);
    await page.context().close();
  });

  test('the real loadVersions encodes the name in the address it asks', async () => {
    const name = 'a?b#c';
    stack.books.api['GET /api/pdf-versions/a%3Fb%23c'] = json([{ date: '2024-03-01T10:00:00Z', hash: 'h' }]);
    const page = await stack.newPage();
    await page.goto(stack.origin + '/book/' + encodeURIComponent(name));
    await page.click(banner);
    await menuItems(page, banner).first().locator('a').waitFor();
    assert.deepEqual(stack.books.apiRequests.map((r) => r.url), ['/api/pdf-versions/a%3Fb%23c']);
    await page.context().close();
  });
});

describe('voice input', () => {
  const input = '#book-search-input';

  async function record(page) {
    await page.click('#book-voice-btn');
    await page.waitForFunction(() => document.getElementById('book-voice-btn').classList.contains('recording'));
    assert.equal(await page.getAttribute(input, 'placeholder'), 'Listening...');
    assert.equal(await page.innerText('#book-voice-status'), 'Recording...');
    assert.equal(await page.getAttribute('#book-voice-btn i', 'class'), 'bi bi-mic-fill text-danger');
    await page.waitForTimeout(300);
    await page.click('#book-voice-btn');
  }

  test('a recording is posted as "audio" and a text answer submits the question form', async () => {
    stack.books.api['POST /api/transcribe'] = json({ text: 'what is ownership?' });
    const page = await stack.newPage();
    await page.goto(stack.origin + '/book/rust');
    const placeholder = await page.getAttribute(input, 'placeholder');
    assert.equal(placeholder, 'What would you like to know about Title of rust?');
    await record(page);
    await page.waitForURL((url) => url.pathname === '/library/coding');
    assert.equal(new URL(page.url()).searchParams.get('q'), 'what is ownership?');

    const posted = stack.books.apiRequests.find((r) => r.url === '/api/transcribe');
    assert.match(posted.headers['content-type'], /^multipart\/form-data; boundary=/);
    const body = posted.body.toString('latin1');
    assert.match(body, /Content-Disposition: form-data; name="audio"; filename="recording\.(mp4|webm|ogg|wav)"/);
    assert.match(body, /Content-Type: audio\//);
    assert.ok(posted.body.length > 200, 'the recording holds audio');
    await page.context().close();
  });

  const outcomes = [
    { name: 'an empty text', answer: json({ text: '' }), toast: null },
    { name: 'an error', answer: json({ error: 'bad audio' }), toast: 'Transcription error: bad audio' },
    { name: 'a failed status', answer: () => ({ status: 502, json: { text: 'ignored' } }), toast: 'Failed to transcribe audio. Please try again.' },
    { name: 'an answer that is not JSON', answer: () => ({ body: 'plain' }), toast: 'Failed to transcribe audio. Please try again.' },
  ];
  for (const outcome of outcomes) {
    test(`${outcome.name} restores the input and submits nothing`, async () => {
      stack.books.api['POST /api/transcribe'] = outcome.answer;
      const page = await stack.newPage();
      await page.goto(stack.origin + '/book/rust');
      const placeholder = await page.getAttribute(input, 'placeholder');
      await page.fill(input, 'typed');
      await record(page);
      await until(() => stack.books.apiRequests.some((r) => r.url === '/api/transcribe'));
      await page.waitForFunction((p) => document.getElementById('book-search-input').placeholder === p
        && document.getElementById('book-voice-status').textContent === '', placeholder);
      if (outcome.toast) {
        await page.locator('#toast-container .toast.bg-danger').waitFor();
        assert.equal(await page.locator('#toast-container .toast-body').innerText(), outcome.toast);
      } else {
        await page.waitForTimeout(200);
        assert.equal(await page.locator('#toast-container .toast').count(), 0);
      }
      assert.equal(await page.inputValue(input), 'typed');
      assert.equal(new URL(page.url()).pathname, '/book/rust');
      assert.equal(await page.getAttribute('#book-voice-btn i', 'class'), 'bi bi-mic');
      await page.context().close();
    });
  }

  test('a refused microphone shows the permission toast and stays idle', async () => {
    const page = await stack.newPage();
    await page.addInitScript(() => {
      navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    });
    await page.goto(stack.origin + '/book/rust');
    await page.click('#book-voice-btn');
    await page.locator('#toast-container .toast.bg-danger').waitFor();
    assert.equal(await page.locator('#toast-container .toast-body').innerText(), 'Could not access microphone. Please check permissions.');
    assert.equal(await page.evaluate(() => document.getElementById('book-voice-btn').classList.contains('recording')), false);
    assert.ok(page.consoleMessages.some((m) => m.startsWith('Error accessing microphone:')));
    await page.context().close();
  });

  test('a book without pages has no question form and wires nothing', async () => {
    stack.books.methods['books.getPages'] = (params) => book(params.name, []);
    const page = await stack.newPage();
    await page.goto(stack.origin + '/book/empty');
    assert.equal(await page.locator('#book-voice-btn').count(), 0);
    assert.equal(await page.locator('text=No content available yet').count(), 1);
    assert.deepEqual(uncaught(page), []);
    await page.context().close();
  });
});

describe('rpc helper', () => {
  test('ids count from 101; an error rejects with its code; a result resolves whatever the status', async () => {
    stack.books.methods['books.echo'] = (params) => ({ result: { echoed: params } });
    stack.books.methods['books.fail'] = () => ({ error: { code: -32000, message: 'it broke' } });
    stack.books.methods['books.odd'] = () => ({ httpStatus: 500, result: 'still a result' });
    const page = await stack.newPage();
    await page.goto(stack.origin + '/book/rust');
    stack.books.calls = [];
    const outcome = await page.evaluate(async () => {
      const first = await rpc('books.echo', { a: 1 });
      const failure = await rpc('books.fail').then(() => 'resolved', (e) => e.message);
      const odd = await rpc('books.odd');
      return { first, failure, odd };
    });
    assert.deepEqual(outcome, { first: { echoed: { a: 1 } }, failure: '[-32000] it broke', odd: 'still a result' });
    assert.deepEqual(stack.books.calls.map((c) => [c.method, c.params]), [
      ['books.echo', { a: 1 }], ['books.fail', {}], ['books.odd', {}]]);
    assert.deepEqual(await page.evaluate(() => _rpcId), 103);
    await page.context().close();
  });
});

describe('diagrams', () => {
  test('a diagram gets a full-screen button; Escape leaves full-screen view', async () => {
    stack.books.methods['books.getPage'] = () => ({
      result: { title: 'Flow', contentHtml: '<p>Before</p><div class="mermaid">graph TD; A-->B</div>' },
    });
    const page = await stack.newPage();
    await page.goto(stack.origin + '/book/rust/page/flow');
    const container = page.locator('#page-content .mermaid-container');
    await container.waitFor();
    await container.locator('.mermaid svg').waitFor();
    const button = container.locator('> button.mermaid-fullscreen-btn');
    assert.equal(await button.getAttribute('title'), 'View fullscreen');
    assert.equal(await button.locator('i').getAttribute('class'), 'bi bi-arrows-fullscreen');

    await button.click();
    assert.match(await container.getAttribute('class'), /mermaid-fullscreen/);
    assert.equal(await button.getAttribute('title'), 'Close fullscreen');
    assert.equal(await button.locator('i').getAttribute('class'), 'bi bi-x-lg');
    assert.equal(await page.evaluate(() => document.body.style.overflow), 'hidden');
    const box = await container.boundingBox();
    const viewport = page.viewportSize();
    assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, viewport.width, viewport.height]);

    await page.keyboard.press('Escape');
    assert.doesNotMatch(await container.getAttribute('class'), /mermaid-fullscreen/);
    assert.equal(await button.getAttribute('title'), 'View fullscreen');
    assert.equal(await page.evaluate(() => document.body.style.overflow), '');

    await button.click();
    await button.click();
    assert.doesNotMatch(await container.getAttribute('class'), /mermaid-fullscreen/);
    assert.equal(await page.locator('.mermaid-container').count(), 1);
    assert.deepEqual(uncaught(page), []);
    await page.context().close();
  });
});

// The scripts of the search and library pages: topic toggles (whose case rule
// differs between the two), the AI panel, summary formatting and voice input.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Stack, guard } from '../harness.mjs';

guard();
const stack = new Stack();

before(async () => { await stack.start(); });
after(async () => { await stack.stop(); });
afterEach(() => stack.books.reset());

// A value that tries every way out of a link, a string and a script element.
const tricky = 'a&b #1 +%25 "q" \'s </script><b>\\ \u2028z\ny';

const answers = (topics) => ({
  result: {
    results: topics.map((topic, i) => ({
      topic, book: `book${i}`, page: `p${i}`, question: `Q${i}`, answer: `A${i} <i>&</i>`, relevance: 50,
    })),
  },
});

function library(displayName = 'Docs') {
  return { result: { displayName, books: [{ name: "it's", title: 'Its', pageCount: 1 }] } };
}

function aiRequests() {
  return stack.books.apiRequests.filter((r) => r.url.startsWith('/api/ai-summary'));
}

async function open(path) {
  const page = await stack.newPage();
  await page.goto(stack.origin + path);
  return page;
}

// Lets the page's own requests (such as the AI panel's) finish, so that none of them
// reaches the books server during the next test.
async function close(page) {
  await page.waitForLoadState('networkidle');
  await page.context().close();
}

async function clickAndFollow(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
  return new URL(page.url());
}

const visible = (page, id) => page.evaluate((i) => {
  const element = document.getElementById(i);
  return !!element && element.style.display !== 'none' && element.offsetParent !== null;
}, id);

describe('toggleTopic', () => {
  test('on the search page ignores case and keeps every filter', async () => {
    stack.books.methods['search.query'] = () => answers(['Tech', 'tech', 'Science']);
    const path = '/search?q=x&ns=' + encodeURIComponent(tricky) + '&book=' + encodeURIComponent(tricky) +
      '&topics=' + encodeURIComponent('Tech,,b');
    const page = await open(path);
    assert.deepEqual(await page.evaluate(() => getSelectedTopics()), ['Tech', 'b']);

    // tech matches the selected Tech regardless of case and removes it.
    const removed = await clickAndFollow(page, 'button.topic-filter-btn[data-topic="tech"]');
    assert.equal(removed.pathname, '/search');
    assert.equal(removed.searchParams.get('q'), 'x');
    assert.equal(removed.searchParams.get('ns'), tricky);
    assert.equal(removed.searchParams.get('book'), tricky);
    assert.equal(removed.searchParams.get('topics'), 'b');

    const added = await clickAndFollow(page, 'button.topic-filter-btn[data-topic="Science"]');
    assert.equal(added.searchParams.get('topics'), 'b,Science');
    assert.deepEqual(page.consoleMessages.filter((m) => m.startsWith('pageerror')), []);
    await close(page);
  });

  test('on the search page takes the question from the input and goes through proxyUrl', async () => {
    stack.books.methods['search.query'] = () => answers(['a&b "c"']);
    const page = await open('/search?q=first');
    await page.fill('#search-input', 'second & #third');
    await page.evaluate(() => { window.proxyUrl = (url) => url + '&via=proxy'; });
    const url = await clickAndFollow(page, 'button.topic-filter-btn');
    assert.equal(url.searchParams.get('q'), 'second & #third');
    assert.equal(url.searchParams.get('topics'), 'a&b "c"');
    assert.equal(url.searchParams.get('via'), 'proxy');
    await close(page);
  });

  test('on the library page compares exactly and stays in the library', async () => {
    stack.books.methods['libraries.get'] = () => library();
    stack.books.methods['search.query'] = () => answers(['Tech', 'tech']);
    const ns = 'n&s #1';
    const page = await open('/library/' + encodeURIComponent(ns) + '?q=x&book=' +
      encodeURIComponent(tricky) + '&topics=Tech');
    const url = await clickAndFollow(page, 'button.topic-filter-btn[data-topic="tech"]');
    assert.equal(decodeURIComponent(url.pathname), '/library/' + ns);
    assert.equal(url.searchParams.get('q'), 'x');
    assert.equal(url.searchParams.get('book'), tricky);
    // tech differs from Tech only in case and is added as a new entry.
    assert.equal(url.searchParams.get('topics'), 'Tech,tech');

    const removed = await clickAndFollow(page, 'button.topic-filter-btn[data-topic="Tech"]');
    assert.equal(removed.searchParams.get('topics'), 'tech');
    await close(page);
  });
});

describe('AI panel of the search page', () => {
  test('loads once with the question and the results, and switching it off and on asks nothing more', async () => {
    stack.books.methods['search.query'] = () => answers(['Tech']);
    stack.books.api['POST /api/ai-summary'] = () => ({ json: { summary: '**Key** point\n\nNext' } });
    const page = await open('/search?q=' + encodeURIComponent(tricky));
    await page.waitForSelector('#ai-summary-content', { state: 'visible' });
    assert.equal(await page.innerHTML('#ai-summary-content'), '<p><strong>Key</strong> point</p><p>Next</p>');
    assert.equal(await visible(page, 'ai-summary-loading'), false);
    assert.equal(await visible(page, 'ai-summary-error'), false);

    const [request] = aiRequests();
    assert.equal(request.headers['content-type'], 'application/json');
    const body = JSON.parse(request.body.toString('utf8'));
    assert.equal(body.query, tricky);
    assert.equal(body.results.length, 1);
    assert.equal(body.results[0].answer, 'A0 <i>&</i>');

    await page.uncheck('#ai-summary-toggle');
    assert.equal(await visible(page, 'ai-summary-panel'), false);
    await page.check('#ai-summary-toggle');
    assert.equal(await visible(page, 'ai-summary-panel'), true);
    assert.equal(await visible(page, 'ai-summary-content'), true);
    assert.equal(aiRequests().length, 1);
    await close(page);
  });

  test('an error member shows the error, and the next switch-on asks again', async () => {
    stack.books.methods['search.query'] = () => ({ error: { code: -1, message: 'down' } });
    let calls = 0;
    stack.books.api['POST /api/ai-summary'] = () => (++calls === 1
      ? { status: 500, json: { error: 'Model <unavailable>' } }
      : { json: { summary: 'ok' } });
    const page = await open('/search?q=x');
    await page.waitForSelector('#ai-summary-error', { state: 'visible' });
    assert.equal(await page.textContent('#ai-summary-error-text'), 'Model <unavailable>');
    assert.deepEqual(JSON.parse(aiRequests()[0].body.toString('utf8')).results, []);

    await page.uncheck('#ai-summary-toggle');
    await page.check('#ai-summary-toggle');
    await page.waitForSelector('#ai-summary-content', { state: 'visible' });
    assert.equal(await page.innerHTML('#ai-summary-content'), '<p>ok</p>');
    assert.equal(await visible(page, 'ai-summary-error'), false);
    assert.equal(aiRequests().length, 2);
    await close(page);
  });

  test('an answer that is not JSON shows the browser\'s error', async () => {
    stack.books.api['POST /api/ai-summary'] = () => ({ status: 502, body: 'Bad gateway' });
    const page = await open('/search?q=x');
    await page.waitForSelector('#ai-summary-error', { state: 'visible' });
    const message = await page.textContent('#ai-summary-error-text');
    assert.notEqual(message, '');
    assert.notEqual(message, 'Failed to generate AI insight');
    assert.equal(await visible(page, 'ai-summary-loading'), false);
    await close(page);
  });

  test('is not on the page without a question', async () => {
    const page = await open('/search');
    assert.equal(await page.$('#ai-summary-panel'), null);
    assert.equal(aiRequests().length, 0);
    assert.deepEqual(await page.evaluate(() => searchResults), []);
    await close(page);
  });
});

describe('AI panel of the library page', () => {
  test('asks by GET with the question and the namespace', async () => {
    stack.books.methods['libraries.get'] = () => library();
    stack.books.methods['search.query'] = () => answers(['Tech']);
    const q = 'what & why?';
    const ns = 'n&s #1';
    const url = '/api/ai-summary?q=' + encodeURIComponent(q) + '&ns=' + encodeURIComponent(ns);
    stack.books.api['GET ' + url] = () => ({ json: { summary: '*soft* and **loud**' } });
    const page = await open('/library/' + encodeURIComponent(ns) + '?q=' + encodeURIComponent(q));
    await page.waitForSelector('#ai-summary-content', { state: 'visible' });
    assert.equal(await page.innerHTML('#ai-summary-content'), '<p><em>soft</em> and <strong>loud</strong></p>');
    assert.equal(aiRequests().length, 1);
    await page.uncheck('#ai-summary-toggle');
    await page.check('#ai-summary-toggle');
    assert.equal(aiRequests().length, 1);
    await close(page);
  });

  test('shows the error member, or its own text for an empty message', async () => {
    stack.books.methods['libraries.get'] = () => library();
    stack.books.methods['search.query'] = () => answers(['Tech']);
    stack.books.api['GET /api/ai-summary?q=x&ns=docs'] = () => ({ json: { error: 'quota' } });
    const page = await open('/library/docs?q=x');
    await page.waitForSelector('#ai-summary-error', { state: 'visible' });
    assert.equal(await page.textContent('#ai-summary-error-text'), 'quota');

    await page.evaluate(() => { window.fetch = () => Promise.reject(new Error('')); });
    await page.uncheck('#ai-summary-toggle');
    await page.check('#ai-summary-toggle');
    await page.waitForFunction(() => document.getElementById('ai-summary-error-text').textContent !== 'quota');
    assert.equal(await page.textContent('#ai-summary-error-text'), 'Failed to generate AI summary');
    await close(page);
  });

  test('has no second script without a question', async () => {
    stack.books.methods['libraries.get'] = () => library();
    const page = await open('/library/docs');
    assert.equal(await page.evaluate(() => typeof toggleTopic), 'undefined');
    assert.equal(await page.evaluate(() => typeof loadVersions), 'function');
    assert.equal(stack.books.calls.length, 1);
    await close(page);
  });
});

describe('book table of the library page', () => {
  test('a book name holding a quote gives a working Versions button', async () => {
    stack.books.methods['libraries.get'] = () => library();
    stack.books.api["GET /api/pdf-versions/it's"] = () => ({ json: [] });
    const page = await open('/library/docs');
    await page.click('button[title="Versions"]');
    await page.waitForFunction(() => document.querySelector('.dropdown-menu-end').textContent.includes('No versions yet'));
    assert.equal(stack.books.apiRequests.filter((r) => r.url === "/api/pdf-versions/it's").length, 1);
    await close(page);
  });
});

describe('formatAISummary', () => {
  test('escapes first, then bold, italic, paragraphs and line breaks', async () => {
    const page = await open('/search');
    const cases = [
      ['**Key** point\n\nNext', '<p><strong>Key</strong> point</p><p>Next</p>'],
      ['<b>tag</b> & "q" \'s', '<p>&lt;b&gt;tag&lt;/b&gt; &amp; &quot;q&quot; &#x27;s</p>'],
      ['*a* **b** *c*', '<p><em>a</em> <strong>b</strong> <em>c</em></p>'],
      ['**not\nbold**', '<p>**not<br>bold**</p>'],
      ['one\ntwo', '<p>one<br>two</p>'],
      ['', '<p></p>'],
    ];
    for (const [text, html] of cases) {
      assert.equal(await page.evaluate((t) => formatAISummary(t), text), html, text);
    }
    await close(page);
  });
});

describe('voice input', () => {
  async function recordAndTranscribe(page, buttonId, inputId, statusId) {
    await page.click('#' + buttonId);
    await page.waitForFunction((id) => document.getElementById(id).classList.contains('recording'), buttonId);
    assert.equal(await page.getAttribute('#' + inputId, 'placeholder'), 'Listening...');
    if (statusId) assert.equal(await page.textContent('#' + statusId), 'Recording...');
    await Promise.all([page.waitForNavigation(), page.click('#' + buttonId)]);
    return new URL(page.url());
  }

  test('on the search page fills the question and submits the search form', async () => {
    stack.books.api['POST /api/transcribe'] = () => ({ json: { text: 'spoken & said' } });
    const page = await open('/search?ns=docs&topics=a');
    const url = await recordAndTranscribe(page, 'voice-search-btn', 'search-input', null);
    assert.equal(url.pathname, '/search');
    assert.equal(url.searchParams.get('q'), 'spoken & said');
    assert.equal(url.searchParams.get('ns'), 'docs');
    assert.equal(url.searchParams.get('topics'), 'a');
    assert.equal(stack.books.apiRequests.filter((r) => r.url === '/api/transcribe').length, 1);
    await close(page);
  });

  test('on the library page submits the question form of the library', async () => {
    stack.books.methods['libraries.get'] = () => library();
    stack.books.api['POST /api/transcribe'] = () => ({ json: { text: 'heard' } });
    const page = await open('/library/docs?tag=t');
    const url = await recordAndTranscribe(page, 'lib-voice-btn', 'lib-search-input', 'lib-voice-status');
    assert.equal(url.pathname, '/library/docs');
    assert.equal(url.searchParams.get('q'), 'heard');
    assert.equal(url.searchParams.get('tag'), 't');
    await close(page);
  });
});

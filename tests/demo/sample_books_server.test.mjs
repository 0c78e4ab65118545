// The sample books server of scripts/demo on its own: the collection holds together
// (every book, page, PDF, image and answer that one answer names, another serves),
// search and summaries find the sample answers, calls that would change data are
// answered as done and change nothing, and bad calls get errors.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { startSampleBooksServer } from '../../demo/sample_books_server.mjs';

let root;
let server;
let socketPath;

before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'arko-sample-books-'));
  socketPath = path.join(root, 'books.sock');
  server = await startSampleBooksServer(socketPath);
});
after(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  fs.rmSync(root, { recursive: true, force: true });
});

// One request as the viewer sends it: over the socket, without a Host header.
function request(method, target, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ socketPath, method, path: target, setHost: false }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        const json = /json/.test(res.headers['content-type']) ? JSON.parse(bytes.toString('utf8')) : undefined;
        resolve({ status: res.statusCode, headers: res.headers, bytes, json });
      });
    });
    req.on('error', reject);
    req.end(body);
  });
}

const post = (target, value) => request('POST', target, typeof value === 'string' ? value : JSON.stringify(value));

async function rpc(method, params) {
  const { json } = await post('/rpc', { id: 1, jsonrpc: '2.0', method, params });
  return json;
}

async function result(method, params) {
  const answer = await rpc(method, params);
  assert.equal(answer.error, undefined, `${method} ${JSON.stringify(params)}: ${JSON.stringify(answer.error)}`);
  return answer.result;
}

async function assertPdf(hash) {
  const answer = await request('GET', '/pdf/' + encodeURIComponent(hash));
  assert.equal(answer.status, 200, `PDF ${hash}`);
  assert.equal(answer.headers['content-type'], 'application/pdf');
  assert.match(answer.bytes.toString('latin1'), /^%PDF-1\.\d[\s\S]*%%EOF\s*$/);
}

async function assertVersions(target) {
  const { status, json } = await request('GET', target);
  assert.equal(status, 200, target);
  assert.ok(Array.isArray(json), target);
  assert.deepEqual(json.map((v) => v.date), json.map((v) => v.date).sort(), `${target}: oldest first`);
  for (const version of json) await assertPdf(version.hash);
  return json;
}

// Addresses inside a page's text: images under /img/ and links to other pages.
async function assertPageLinks(text) {
  for (const [, inMarkdown, inHtml] of text.matchAll(/\((\/img\/[^)\s]+)\)|src="(\/img\/[^"]+)"/g)) {
    const image = inMarkdown ?? inHtml;
    const answer = await request('GET', image);
    assert.equal(answer.status, 200, image);
    assert.match(answer.headers['content-type'], /^image\//);
  }
  for (const [, book, page] of text.matchAll(/\/book\/([^/)"\s]+)\/page\/([^)"\s]+)/g)) {
    await result('books.getPage', { book, page });
  }
}

async function assertPage(book, listed, count) {
  const page = await result('books.getPage', { book: book.name, page: listed.path });
  assert.equal(page.title, listed.title);
  assert.equal(page.bookTitle, book.title);
  assert.equal(page.pageNumber, listed.pageNumber);
  const text = page.contentHtml ?? page.content;
  assert.ok(typeof text === 'string' && text.length > 0, `text of ${listed.path}`);
  await assertPageLinks(text);
  assert.equal(page.prevPath, listed.pageNumber === 0 ? '' : book.pages[listed.pageNumber - 1].path);
  assert.equal(page.nextPath, listed.pageNumber === count - 1 ? '' : book.pages[listed.pageNumber + 1].path);
  assert.deepEqual(page.otherPages.filter((p) => p.isCurrent).map((p) => p.path), [listed.path]);
  await assertVersions(`/api/pdf-versions/${encodeURIComponent(book.name)}/${listed.path}`);
}

async function assertBook(library, listed) {
  const book = await result('books.getPages', { name: listed.name });
  assert.deepEqual([book.name, book.title, book.namespace, book.libraryName],
    [listed.name, listed.title, library.name, library.displayName]);
  assert.equal(book.pages.length, listed.pageCount);
  assert.ok(listed.keywords.length > 0 && listed.description.length > 0, `${listed.name} has tags and a description`);
  assert.deepEqual(book.pages.map((p) => p.pageNumber), book.pages.map((_, i) => i));
  for (const page of book.pages) await assertPage(book, page, book.pages.length);
  const versions = await assertVersions('/api/pdf-versions/' + encodeURIComponent(listed.name));
  assert.equal((await result('books.pdf', { name: listed.name })).hash, versions.at(-1).hash, 'the PDF is the newest version');
}

describe('the collection', () => {
  test('every library, book and page answers, and every address one of them names is served', async () => {
    const { libraries } = await result('libraries.list', {});
    assert.ok(libraries.length >= 2);
    const everyBook = [];
    for (const listed of libraries) {
      const library = await result('libraries.get', { name: listed.name });
      assert.equal(library.displayName, listed.displayName);
      assert.equal(library.books.length, listed.bookCount);
      for (const book of library.books) await assertBook(listed, book);
      everyBook.push(...library.books.map((b) => b.name));
    }
    const { json } = await request('GET', '/api/books');
    assert.deepEqual(json.map((b) => b.name), everyBook);
  });

  test('the pages come as markdown and as HTML', async () => {
    const messages = await result('books.getPage', { book: 'http-basics', page: 'messages' });
    assert.equal(typeof messages.content, 'string');
    assert.equal(messages.contentHtml, undefined);
    const codes = await result('books.getPage', { book: 'http-basics', page: 'status-codes' });
    assert.match(codes.contentHtml, /^<h1>Status Codes<\/h1>/);
    assert.equal(codes.content, undefined);
  });
});

describe('search', () => {
  const cases = [
    { params: { query: 'How does caching work?' }, first: 'How does HTTP caching work?' },
    { params: { query: 'where do I breathe in a poem' }, first: 'Where should I breathe when reading a poem aloud?' },
    { params: { query: 'join NULL', namespace: 'coding' }, namespaces: ['coding'] },
    { params: { query: 'join NULL', namespace: 'literature' }, count: 0 },
    { params: { query: 'story', book: 'story-craft' }, books: ['story-craft'] },
    { params: { query: 'cache caching', topics: ['security', '', 'Nope'] }, topics: ['Security'] },
    { params: { query: 'how do I?' }, count: 0 },
    { params: { query: 'quantum chromodynamics' }, count: 0 },
  ];
  for (const { params, first, namespaces, books, topics, count } of cases) {
    test(JSON.stringify(params), async () => {
      const { results } = await result('search.query', params);
      if (count !== undefined) assert.equal(results.length, count);
      else assert.ok(results.length > 0);
      if (first) assert.equal(results[0].question, first);
      if (namespaces) assert.deepEqual([...new Set(results.map((r) => r.namespace))], namespaces);
      if (books) assert.deepEqual([...new Set(results.map((r) => r.book))], books);
      if (topics) assert.deepEqual([...new Set(results.map((r) => r.topic))], topics);
      for (const r of results) {
        assert.ok(Number.isInteger(r.relevance) && r.relevance > 0 && r.relevance <= 100, `relevance ${r.relevance}`);
        const page = await result('books.getPage', { book: r.book, page: r.page });
        assert.deepEqual([r.title, r.pageNumber], [page.title, page.pageNumber]);
      }
      const relevances = results.map((r) => r.relevance);
      assert.deepEqual(relevances, [...relevances].sort((a, b) => b - a), 'most relevant first');
    });
  }

  test('the AI summary, asked with the results or with the question and library, opens with the best answer', async () => {
    const { results } = await result('search.query', { query: 'How does caching work?' });
    const byPost = await post('/api/ai-summary', { query: 'How does caching work?', results });
    assert.match(byPost.json.summary, /^\*\*How does HTTP caching work\?\*\* /);
    const byGet = await request('GET', '/api/ai-summary?q=' + encodeURIComponent('How does caching work?') + '&ns=coding');
    assert.equal(byGet.json.summary, byPost.json.summary);
    const none = await post('/api/ai-summary', { query: 'x', results: [] });
    assert.match(none.json.summary, /no answer to "x"/);
  });
});

describe('calls that would change data', () => {
  test('are answered as done and leave the collection as it was', async () => {
    const before = await Promise.all([result('libraries.list', {}), request('GET', '/api/url-pdfs')]);

    const job = await post('/api/import', { source_type: 'git', git_url: 'https://example.org/x.git', namespace: '_new' });
    assert.equal(typeof job.json.jobId, 'string');
    const log = await request('GET', '/api/import/log/' + encodeURIComponent(job.json.jobId));
    assert.deepEqual([log.json.done, log.json.result_type], [true, 'success']);
    assert.ok(log.json.lines.length > 0);

    const converted = await post('/api/url-pdf/convert', { url: 'https://example.org/a.md', title: '' });
    assert.equal(converted.json.sourceUrl, 'https://example.org/a.md');
    assert.ok(converted.json.title.length > 0, 'an empty title gets one');
    await assertPdf(converted.json.hash);
    assert.equal((await post('/api/url-pdf/convert', { url: 'https://example.org/a.md', title: 'Mine' })).json.title, 'Mine');
    assert.equal(typeof (await post('/api/url-pdf/convert', { title: 'no address' })).json.error, 'string');

    const [item] = before[1].json.items;
    assert.deepEqual((await request('POST', '/api/url-pdf/delete/' + item.hash)).json, { success: true });
    assert.equal(typeof (await request('POST', '/api/transcribe', Buffer.alloc(300))).json.text, 'string');

    const afterwards = await Promise.all([result('libraries.list', {}), request('GET', '/api/url-pdfs')]);
    assert.deepEqual(afterwards[0], before[0]);
    assert.deepEqual(afterwards[1].json, before[1].json);
    for (const listed of afterwards[1].json.items) await assertPdf(listed.hash);
  });
});

describe('bad calls', () => {
  const rpcCases = [
    { method: 'books.nothing', params: {}, code: -32601 },
    { method: 'libraries.get', params: { name: 'nowhere' }, code: -32000 },
    { method: 'books.getPages', params: { name: 'nothing' }, code: -32000 },
    { method: 'books.getPage', params: { book: 'http-basics', page: 'nothing' }, code: -32000 },
    { method: 'books.pdf', params: { name: 42 }, code: -32602 },
    { method: 'search.query', params: {}, code: -32602 },
  ];
  for (const { method, params, code } of rpcCases) {
    test(`${method} ${JSON.stringify(params)} answers error ${code}`, async () => {
      const answer = await rpc(method, params);
      assert.equal(answer.error.code, code);
      assert.equal(answer.result, undefined);
    });
  }

  const httpCases = [
    ['POST', '/rpc', '{not json', 400],
    ['GET', '/img/..%2Fcollection.json', undefined, 404],
    ['GET', '/img/%E0%A4%A', undefined, 400],
    ['GET', '/pdf/0000000000000000', undefined, 404],
    ['GET', '/api/pdf-versions/nothing', undefined, 404],
    ['GET', '/api/elsewhere', undefined, 404],
    ['DELETE', '/api/books', undefined, 405],
  ];
  for (const [method, target, body, status] of httpCases) {
    test(`${method} ${target} answers ${status}`, async () => {
      assert.equal((await request(method, target, body)).status, status);
    });
  }
});

// A books server for trying the viewer out: on a Unix socket it answers the JSON-RPC
// methods (POST /rpc) and the HTTP resources (/api/, /img/, /pdf/) that the pages use,
// from the sample collection under sample/. It keeps nothing: an import, a conversion
// or a deletion is answered as done and leaves the collection as it was.
//   node demo/sample_books_server.mjs SOCKET
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadCollection } from './sample_collection.mjs';
import { searchAnswers, summarize } from './sample_search.mjs';

const sampleDir = path.join(path.dirname(fileURLToPath(import.meta.url)), 'sample');
const importJob = 'sample-import';

class RpcError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

const notFound = (what) => new RpcError(-32000, `${what} not found`);

function textParam(params, name) {
  const value = params?.[name];
  if (typeof value !== 'string') throw new RpcError(-32602, `Invalid params: "${name}" must be a string`);
  return value;
}

function bookOf(collection, name) {
  const book = collection.books.get(name);
  if (!book) throw notFound(`Book ${name}`);
  return book;
}

const bookSummary = (book) => ({
  name: book.name, title: book.title, description: book.description, keywords: book.keywords,
  namespace: book.namespace, pageCount: book.pages.length,
});

function pageAnswer(book, page) {
  const at = page.pageNumber;
  return {
    title: page.title,
    bookTitle: book.title,
    book: book.name,
    ...(page.contentHtml === undefined ? { content: page.content } : { contentHtml: page.contentHtml }),
    pageNumber: at,
    prevPath: book.pages[at - 1]?.path ?? '',
    nextPath: book.pages[at + 1]?.path ?? '',
    otherPages: book.pages.map((p) => ({ path: p.path, displayTitle: p.displayTitle, isCurrent: p === page })),
  };
}

const methods = {
  'libraries.list': (c) => ({
    libraries: c.libraries.map((l) => ({ name: l.name, displayName: l.displayName, bookCount: l.books.length })),
  }),
  'libraries.get': (c, params) => {
    const name = textParam(params, 'name');
    const library = c.libraries.find((l) => l.name === name);
    if (!library) throw notFound(`Library ${name}`);
    return { name, displayName: library.displayName, books: library.books.map((b) => bookSummary(c.books.get(b.name))) };
  },
  'books.getPages': (c, params) => {
    const book = bookOf(c, textParam(params, 'name'));
    return {
      ...bookSummary(book),
      libraryName: book.libraryName,
      pages: book.pages.map((p) => ({ pageNumber: p.pageNumber, path: p.path, title: p.title, displayTitle: p.displayTitle })),
    };
  },
  'books.getPage': (c, params) => {
    const book = bookOf(c, textParam(params, 'book'));
    const path = textParam(params, 'page');
    const page = book.pages.find((p) => p.path === path);
    if (!page) throw notFound(`Page ${path} of ${book.name}`);
    return pageAnswer(book, page);
  },
  'books.pdf': (c, params) => ({ hash: bookOf(c, textParam(params, 'name')).pdfVersions.at(-1).hash }),
  'search.query': (c, params) => ({ results: searchAnswers(c.answers, { ...params, query: textParam(params, 'query') }) }),
};

function rpcAnswer(collection, body) {
  let request;
  try {
    request = JSON.parse(body.toString('utf8'));
  } catch {
    return { status: 400, json: { jsonrpc: '2.0', id: null, error: { code: -32700, message: 'Parse error' } } };
  }
  if (request === null || typeof request !== 'object' || Array.isArray(request) || typeof request.method !== 'string') {
    return { json: { jsonrpc: '2.0', id: null, error: { code: -32600, message: 'Invalid Request' } } };
  }
  const id = request.id ?? null;
  const method = methods[request.method];
  if (!method) return { json: { jsonrpc: '2.0', id, error: { code: -32601, message: `Method not found: ${request.method}` } } };
  try {
    return { json: { jsonrpc: '2.0', id, result: method(collection, request.params ?? {}) } };
  } catch (error) {
    if (!(error instanceof RpcError)) throw error;
    return { json: { jsonrpc: '2.0', id, error: { code: error.code, message: error.message } } };
  }
}

function parseJson(body) {
  try {
    return JSON.parse(body.toString('utf8'));
  } catch {
    return null;
  }
}

// "/api/pdf-versions/BOOK[/PAGE...]", each part percent-encoded.
function pdfVersions(collection, rest) {
  const [bookPart, ...pageParts] = rest.split('/');
  const book = collection.books.get(decodeURIComponent(bookPart));
  if (!book) return { status: 404, json: { error: 'Book not found' } };
  if (pageParts.length === 0) return { json: book.pdfVersions };
  const pagePath = pageParts.map(decodeURIComponent).join('/');
  const page = book.pages.find((p) => p.path === pagePath);
  return page ? { json: page.pdfVersions ?? [] } : { status: 404, json: { error: 'Page not found' } };
}

function importLog() {
  return {
    lines: [
      `Import job ${importJob} received by the sample books server.`,
      'The sample collection is fixed, so no books were added or changed.',
      'Done: success',
    ],
    done: true,
    result_type: 'success',
  };
}

function convert(collection, request) {
  if (typeof request?.url !== 'string' || request.url === '') return { json: { error: 'A markdown URL is required' } };
  const title = typeof request.title === 'string' && request.title !== '' ? request.title : collection.converted.title;
  return { json: { hash: collection.converted.hash, title, sourceUrl: request.url } };
}

function file(bytes, type, extra = {}) {
  return bytes ? { body: bytes, headers: { 'Content-Type': type, ...extra } } : { status: 404, body: 'Not found' };
}

// GET (and HEAD) resources by their exact path, then by their prefix.
function getAnswer(collection, pathname, search) {
  if (pathname === '/api/books') return { json: [...collection.books.values()].map(bookSummary) };
  if (pathname === '/api/url-pdfs') return { json: { items: collection.urlPdfs } };
  if (pathname === '/api/ai-summary') {
    const query = search.get('q') ?? '';
    const results = searchAnswers(collection.answers, { query, namespace: search.get('ns') ?? '' });
    return { json: { summary: summarize(query, results) } };
  }
  if (pathname.startsWith('/api/import/log/')) return { json: importLog() };
  if (pathname.startsWith('/api/pdf-versions/')) return pdfVersions(collection, pathname.slice('/api/pdf-versions/'.length));
  if (pathname.startsWith('/pdf/')) {
    const hash = decodeURIComponent(pathname.slice('/pdf/'.length));
    return file(collection.pdf(hash), 'application/pdf', { 'Content-Disposition': `inline; filename="${hash}.pdf"` });
  }
  if (pathname.startsWith('/img/')) {
    const image = collection.image(decodeURIComponent(pathname.slice('/img/'.length)));
    return file(image?.bytes, image?.type);
  }
  return null;
}

function postAnswer(collection, pathname, body) {
  if (pathname === '/rpc') return rpcAnswer(collection, body);
  if (pathname === '/api/ai-summary') {
    const request = parseJson(body);
    return { json: { summary: summarize(String(request?.query ?? ''), request?.results) } };
  }
  if (pathname === '/api/import') return { json: { jobId: importJob } };
  if (pathname === '/api/url-pdf/convert') return convert(collection, parseJson(body));
  if (pathname.startsWith('/api/url-pdf/delete/')) return { json: { success: true } };
  if (pathname === '/api/transcribe') return { json: { text: collection.transcription } };
  return null;
}

function answerOf(collection, request, body) {
  const url = new URL(request.url, 'http://books');
  try {
    if (request.method === 'GET' || request.method === 'HEAD') {
      return getAnswer(collection, url.pathname, url.searchParams) ?? { status: 404, body: 'Not found' };
    }
    if (request.method === 'POST') return postAnswer(collection, url.pathname, body) ?? { status: 404, body: 'Not found' };
    return { status: 405, body: 'Method not allowed' };
  } catch (error) {
    // A percent-encoding that does not decode.
    if (error instanceof URIError) return { status: 400, body: 'Bad request' };
    throw error;
  }
}

function send(response, { status = 200, json, body = '', headers = {} }) {
  const payload = json === undefined ? body : JSON.stringify(json);
  const type = json === undefined ? 'text/plain; charset=utf-8' : 'application/json';
  response.writeHead(status, { 'Content-Type': type, ...headers });
  response.end(payload);
}

export async function startSampleBooksServer(socketPath, dir = sampleDir) {
  const collection = loadCollection(dir);
  // The viewer's requests to its books server carry no Host header.
  const server = http.createServer({ requireHostHeader: false }, async (request, response) => {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    send(response, answerOf(collection, request, Buffer.concat(chunks)));
  });
  fs.rmSync(socketPath, { force: true });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(socketPath, resolve);
  });
  return server;
}

async function main([socketPath]) {
  if (!socketPath) {
    console.error('usage: node demo/sample_books_server.mjs SOCKET');
    process.exit(2);
  }
  const server = await startSampleBooksServer(socketPath);
  const stop = () => {
    server.closeAllConnections();
    server.close(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  await main(process.argv.slice(2));
}

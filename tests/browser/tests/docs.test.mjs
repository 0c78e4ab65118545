// The documentation page: its table of contents marks the section being read.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Stack, guard } from '../harness.mjs';

guard();
const stack = new Stack();

before(async () => { await stack.start(); });
after(async () => { await stack.stop(); });

const SECTIONS = ['overview', 'libraries', 'pdf-system', 'permanent-links', 'versions', 'import',
  'markdown-to-pdf', 'ask', 'api'];

const HEADINGS = ['Overview', 'Libraries & Books', 'PDF System', 'Permanent Links', 'Version History',
  'Import Collections', 'Markdown to PDF', 'Ask the Librarian', 'API Reference'];

const activeLinks = (page) => page.$$eval('.docs-toc .nav-link', (links) =>
  links.flatMap((link, index) => (link.classList.contains('active') ? [index + 1] : [])));

test('nine sections with their links and headings, the API boxes in order; no link marked at the top', async () => {
  const page = await stack.newPage();
  await page.goto(stack.origin + '/docs');
  assert.deepEqual(await page.$$eval('.docs-section', (s) => s.map((e) => e.id)), SECTIONS);
  assert.deepEqual(await page.$$eval('.docs-toc .nav-link', (l) => l.map((e) => e.getAttribute('href'))),
    SECTIONS.map((id) => '#' + id));
  assert.deepEqual(await page.$$eval('.docs-section > h2', (h) => h.map((e) => e.textContent.trim())), HEADINGS);
  assert.deepEqual(await page.$$eval('#api .endpoint-box', (boxes) => boxes.map((box) => [
    box.querySelector('.endpoint-method').textContent, box.querySelector('.endpoint-path').textContent,
    box.querySelector('.endpoint-description').textContent])), [
    ['GET', '/api/books', 'List all available books.'],
    ['GET', '/api/pdf-versions/{book}', 'Get version history for a book PDF.'],
    ['GET', '/pdf/{hash}', 'Retrieve a PDF by its content hash.'],
    ['POST', '/rpc', 'JSON-RPC 2.0 endpoint for programmatic access.'],
    ['POST', '/mcp', 'MCP endpoint for AI agent integration.'],
  ]);
  assert.deepEqual(await page.$$eval('#api h3', (h) => h.map((e) => e.textContent)),
    ['REST Endpoints', 'JSON-RPC', 'MCP (Model Context Protocol)']);
  // At the top the reading position lies above the first section.
  assert.deepEqual(await activeLinks(page), []);
  await page.context().close();
});

test('scrolling to the sixth section marks the sixth link, and only it', async () => {
  const page = await stack.newPage();
  await page.goto(stack.origin + '/docs');
  await page.evaluate(() => {
    const section = document.getElementById('import');
    window.scrollTo(0, section.getBoundingClientRect().top + window.scrollY);
  });
  await page.waitForFunction(() => document.querySelectorAll('.docs-toc .nav-link')[5].classList.contains('active'));
  assert.deepEqual(await activeLinks(page), [6]);
  assert.deepEqual(page.consoleMessages.filter((m) => m.startsWith('pageerror')), []);
  await page.context().close();
});

test('on a narrow screen the table of contents is hidden and scrolling breaks nothing', async () => {
  const page = await stack.newPage();
  await page.setViewportSize({ width: 600, height: 800 });
  await page.goto(stack.origin + '/docs');
  assert.equal(await page.isVisible('.docs-toc'), false);
  await page.evaluate(() => window.scrollTo(0, document.getElementById('api').offsetTop));
  await page.waitForFunction(() => document.querySelectorAll('.docs-toc .nav-link')[8].classList.contains('active'));
  assert.deepEqual(page.consoleMessages.filter((m) => m.startsWith('pageerror')), []);
  await page.context().close();
});

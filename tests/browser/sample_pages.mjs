// The pages a reader meets, with a books server scripted to fill each with the
// parts that matter for reading: a rich markdown page (table, code, task lists,
// blockquote, diagram), answers with every topic colour, an import job and a
// converted PDF. Also the devices and colour modes the pages are read in.
import { after, before } from 'node:test';
import { Stack } from './harness.mjs';

export const DEVICES = {
  desktop: { viewport: { width: 1280, height: 800 } },
  phone: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
};
export const THEMES = ['dark', 'light'];

const MARKDOWN = `# Ownership {#ownership}

Every value has one owner: the \`String\` type owns its buffer, and ~~copying~~ moving is the
default. See [the book](/book/rust_book) for more.

> Each value in Rust has a variable that is called its owner.
> There can only be one owner at a time.

- [x] Read the chapter
- [ ] Try the exercises
- A plain item

A loose task list:

- [x] Borrow

- [ ] Move

1. [x] Numbered
2. Plain

| Type | Size | Copy | Drop | Heap | What happens when the value goes out of scope |
|---|---|---|---|---|---|
| i32 | 4 bytes | yes | no | no | nothing_at_all_since_it_is_plain_data_on_the_stack |
| String | 24 bytes | no | yes | yes | the buffer on the heap is freed |

\`\`\`rust
fn main() { let s = String::from("hello"); takes_ownership(s); /* s is no longer valid here */ }
\`\`\`

<div class="line-highlight">A highlighted line</div>

<div class="mermaid">
graph TD
  A[Owner] -->|moves to| B[New owner]
  B -->|borrows| C{Reference}
</div>
`;

const PDF = Buffer.from('%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n' +
  '2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n' +
  '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n');

const results = [
  ['Tech', 'rust_book', 'coding'], ['News', 'go_book', 'coding'], ['Science', 'rust_book', 'safrel'],
  ['History', 'go_book', 'coding'], ['Security', 'rust_book', 'coding'], [undefined, 'go_book', 'safrel'],
].map(([topic, book, namespace], i) => ({
  topic, book, namespace, page: `p${i}`, title: `Page ${i}`, relevance: 90 - 10 * i, pageNumber: i,
  lineNumber: i * 3, question: `Who owns value ${i}?`, answer: `The variable that holds it, answer ${i}.`,
}));

export function scriptBooksServer(books) {
  books.methods = {
    'libraries.list': () => ({
      result: {
        libraries: ['coding', 'safrel', 'pelmora', 'bintra', 'literature', 'other'].map((name, i) => ({
          name, displayName: `Library ${name}`, bookCount: i + 1,
        })),
      },
    }),
    'libraries.get': () => ({
      result: {
        displayName: 'Coding Handbook',
        books: [
          { name: 'rust_book', title: 'The Rust Programming Language', keywords: ['systems', 'language'], pageCount: 12 },
          { name: 'go_book', title: 'Go', keywords: ['language'], pageCount: 3 },
        ],
      },
    }),
    'search.query': () => ({ result: { results } }),
    'books.getPages': () => ({
      result: {
        title: 'The Rust Programming Language', namespace: 'coding', libraryName: 'Coding Handbook',
        pages: [{ path: 'intro', displayTitle: 'Introduction' }, { path: 'ownership', displayTitle: 'Ownership' }],
      },
    }),
    'books.getPage': () => ({
      result: {
        title: 'Ownership', bookTitle: 'The Rust Programming Language', content: MARKDOWN, pageNumber: 1,
        prevPath: 'intro', nextPath: 'borrowing',
        otherPages: [
          { path: 'intro', displayTitle: 'Introduction' },
          { path: 'ownership', displayTitle: 'Ownership', isCurrent: true },
          { path: 'borrowing', displayTitle: 'Borrowing' },
        ],
      },
    }),
    'books.pdf': () => ({ result: { hash: 'abc123' } }),
  };
  const summary = () => ({ json: { summary: '**Ownership** moves values.\n\nBorrowing *lends* them.' } });
  books.api = {
    'GET /pdf/abc123': () => ({ body: PDF, headers: { 'Content-Type': 'application/pdf' } }),
    'POST /api/ai-summary': summary,
    'GET /api/ai-summary?q=ownership&ns=coding': summary,
    'POST /api/import': () => ({ json: { jobId: 'j1' } }),
    // Longer than the log area, which then scrolls.
    'GET /api/import/log/j1': () => ({
      json: {
        lines: Array.from({ length: 80 }, (_, i) => ['Cloning', 'Warning: slow', '3 files failed', 'Imported 2 books'][i % 4]),
        done: true,
        result_type: 'partial',
      },
    }),
    'POST /api/url-pdf/convert': () => ({ json: { hash: 'ee55', title: 'Guide', sourceUrl: 'https://example.org/guide.md' } }),
    'GET /api/url-pdfs': () => ({
      json: {
        items: [
          { title: 'Guide', hash: 'aa11', sourceUrl: 'https://example.org/docs/a/very/long/path/guide.md', sizeKb: 12.5 },
          { hash: 'bb22', sizeKb: 3 },
        ],
      },
    }),
  };
}

// Each page, what a reader does there first (if anything), and what shows that it
// has finished drawing.
export const PAGES = [
  { name: 'home', path: '/' },
  { name: 'library', path: '/library/coding?q=ownership&topics=Tech', ready: '#ai-summary-content p' },
  { name: 'book', path: '/book/rust_book' },
  { name: 'page view', path: '/book/rust_book/page/ownership', ready: '#page-content .mermaid-container .mermaid svg' },
  { name: 'search', path: '/search?q=ownership&topics=History&book=rust_book', ready: '#ai-summary-content p' },
  { name: 'PDF viewer', path: '/book/rust_book/pdf/viewer' },
  { name: 'docs', path: '/docs' },
  { name: 'import', path: '/import' },
  {
    name: 'import, following its job',
    path: '/import',
    act: async (page) => {
      await page.fill('#git_url', 'https://example.org/docs.git');
      await page.click('#import-btn');
    },
    ready: '#nav-links',
  },
  { name: 'markdown to PDF', path: '/pdf/convert', ready: '#pdf-table' },
  {
    name: 'markdown to PDF, after a conversion',
    path: '/pdf/convert',
    act: async (page) => {
      await page.waitForSelector('#pdf-table');
      await page.fill('#url', 'https://example.org/guide.md');
      await page.click('#convert-btn');
    },
    ready: '#convert-result',
  },
];

// A fresh page of the stack at `entry`, on `device`, in `theme`, drawn.
export async function openPage(stack, entry, device, theme) {
  const page = await stack.newPage({ storage: { theme }, device: DEVICES[device] });
  await page.goto(stack.origin + entry.path);
  await entry.act?.(page);
  if (entry.ready) await page.waitForSelector(entry.ready, { state: 'visible' });
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// The viewer behind nginx for the tests of one file, its books server scripted with
// the sample pages: started before the file's tests and stopped after them.
export function sampleStack() {
  const stack = new Stack();
  before(async () => {
    await stack.start();
    scriptBooksServer(stack.books);
  });
  after(async () => { await stack.stop(); });
  return stack;
}

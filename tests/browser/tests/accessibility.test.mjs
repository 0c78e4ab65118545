// Every page as a reader meets it, at a desktop width and on a phone, in the dark
// and the light theme: axe-core's WCAG 2.1 A and AA rules find no critical or
// serious fault (but the few listed below), and no page is wider than the phone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { Stack, guard } from '../harness.mjs';

guard(280000);
const stack = new Stack();
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const DEVICES = {
  desktop: { viewport: { width: 1280, height: 800 } },
  phone: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
};
const THEMES = ['dark', 'light'];

// Faults axe reports that this system may not mend, each with the reason.
const EXCEPTIONS = [
  {
    rule: 'label',
    selector: '#page-content li input[type="checkbox"][disabled]',
    reason: 'the check boxes of a task list are the markdown renderer\'s own HTML, which gives them no label; ' +
      'they are disabled and stand at the start of the item\'s text',
  },
];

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

function scriptBooksServer(books) {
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
const PAGES = [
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
];

before(async () => {
  await stack.start();
  scriptBooksServer(stack.books);
});
after(async () => { await stack.stop(); });

async function open(entry, device, theme) {
  const page = await stack.newPage({ storage: { theme }, device: DEVICES[device] });
  await page.goto(stack.origin + entry.path);
  await entry.act?.(page);
  if (entry.ready) await page.waitForSelector(entry.ready, { state: 'visible' });
  await page.evaluate(() => document.fonts.ready);
  return page;
}

// The exceptions that some page still needed, so that none outlives its fault.
const exceptionsUsed = new Set();

// Critical and serious violations, less the listed exceptions, one line per element.
async function seriousViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async (exceptions) => {
    const report = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
      elementRef: true,
      // The frame of the PDF viewer shows the browser's own PDF viewer.
      iframes: false,
    });
    const lines = [];
    const used = [];
    for (const violation of report.violations) {
      if (!['critical', 'serious'].includes(violation.impact)) continue;
      for (const node of violation.nodes) {
        const excepted = exceptions.findIndex((e) => e.rule === violation.id && node.element?.matches(e.selector));
        if (excepted >= 0) {
          used.push(excepted);
          continue;
        }
        const why = (node.failureSummary || '').split('\n').slice(1).join(' ').trim();
        lines.push(`${violation.id} (${violation.impact}) ${node.target.join(' ')}: ${why}`);
      }
    }
    return { lines, used };
  }, EXCEPTIONS).then(({ lines, used }) => {
    for (const index of used) exceptionsUsed.add(EXCEPTIONS[index]);
    return lines;
  });
}

describe('no critical or serious WCAG 2.1 AA fault', () => {
  for (const entry of PAGES) {
    for (const device of Object.keys(DEVICES)) {
      for (const theme of THEMES) {
        test(`${entry.name}, ${device}, ${theme}`, async () => {
          const page = await open(entry, device, theme);
          assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-bs-theme')), theme);
          assert.deepEqual(await seriousViolations(page), []);
          assert.deepEqual(page.consoleMessages.filter((m) => m.startsWith('pageerror')), []);
          await page.context().close();
        });
      }
    }
  }

  test('every exception is still needed', () => {
    assert.deepEqual(EXCEPTIONS.filter((e) => !exceptionsUsed.has(e)).map((e) => e.reason), []);
  });
});

describe('fits a phone screen', () => {
  for (const entry of PAGES) {
    test(entry.name, async () => {
      const page = await open(entry, 'phone', 'dark');
      const layout = await page.evaluate(() => ({
        width: document.documentElement.scrollWidth,
        screen: window.innerWidth,
        // What sticks out, to tell where a fault lies.
        wider: [...document.body.querySelectorAll('*')]
          .filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
          .slice(0, 5).map((e) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}`),
      }));
      assert.equal(layout.screen, 390, `layout viewport ${layout.screen} px; sticking out: ${layout.wider}`);
      assert.ok(layout.width <= 390, `page ${layout.width} px wide; sticking out: ${layout.wider}`);
      await page.context().close();
    });
  }
});

describe('window height', () => {
  const fits = (page) => page.evaluate(() => {
    const footer = document.querySelector('body > footer').getBoundingClientRect();
    return { scrolls: document.documentElement.scrollHeight > innerHeight, footerBottom: footer.bottom, window: innerHeight };
  });

  test('the footer stands at the bottom of a short page', async () => {
    const list = stack.books.methods['libraries.list'];
    stack.books.methods['libraries.list'] = () => ({ result: { libraries: [] } });
    try {
      for (const device of Object.keys(DEVICES)) {
        const page = await open({ path: '/' }, device, 'dark');
        assert.deepEqual(await fits(page), { scrolls: false, footerBottom: DEVICES[device].viewport.height,
          window: DEVICES[device].viewport.height }, device);
        await page.context().close();
      }
    } finally {
      stack.books.methods['libraries.list'] = list;
    }
  });

  test('the PDF viewer fills the window and only its frame scrolls', async () => {
    for (const device of Object.keys(DEVICES)) {
      const page = await open({ path: '/book/rust_book/pdf/viewer' }, device, 'light');
      const layout = await fits(page);
      assert.equal(layout.scrolls, false, device);
      assert.equal(layout.footerBottom, layout.window, device);
      const frame = await page.locator('iframe.pdf-frame').boundingBox();
      assert.ok(frame.height > layout.window / 2, `${device}: frame ${frame.height} px high`);
      await page.context().close();
    }
  });
});

// The frame every page shares: colour mode, theme messages from an embedding
// window, toasts and the pinned content-delivery files.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { Stack, cdnFile, guard, sriOf } from '../harness.mjs';

guard();
const stack = new Stack();
// The page viewer asks the books server nothing: the frame alone.
const framePath = '/book/demo/page/intro/pdf/viewer';

before(async () => { await stack.start(); });
after(async () => { await stack.stop(); });

const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-bs-theme'));
const hidden = (page, id) => page.evaluate((i) => document.getElementById(i).classList.contains('d-none'), id);

describe('colour mode', () => {
  test('first paint is dark with nothing stored', async () => {
    const page = await stack.newPage();
    // Read before any script of the body has run.
    await page.addInitScript(() => {
      document.addEventListener('readystatechange', () => {
        if (document.readyState === 'interactive') window.__themeAtBody = document.documentElement.getAttribute('data-bs-theme');
      });
      new MutationObserver((records, observer) => {
        if (document.body) {
          window.__themeAtBody = document.documentElement.getAttribute('data-bs-theme');
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(stack.origin + framePath);
    assert.equal(await page.evaluate(() => window.__themeAtBody), 'dark');
    assert.equal(await theme(page), 'dark');
    assert.equal(await hidden(page, 'theme-icon-light'), true);
    assert.equal(await hidden(page, 'theme-icon-dark'), false);
    await page.context().close();
  });

  test('a stored "light" is applied, and the toggle stores its choice', async () => {
    const page = await stack.newPage({ storage: { theme: 'light' } });
    await page.goto(stack.origin + framePath);
    assert.equal(await theme(page), 'light');
    assert.equal(await hidden(page, 'theme-icon-light'), false);
    assert.equal(await hidden(page, 'theme-icon-dark'), true);

    await page.click('button[title="Toggle dark/light mode"]');
    assert.equal(await theme(page), 'dark');
    assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'dark');
    assert.equal(await hidden(page, 'theme-icon-light'), true);

    await page.click('button[title="Toggle dark/light mode"]');
    assert.equal(await theme(page), 'light');
    assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'light');

    await page.reload();
    assert.equal(await theme(page), 'light');
    await page.context().close();
  });

  test('any other stored value is applied unchanged and the first toggle goes to dark', async () => {
    const page = await stack.newPage({ storage: { theme: 'sepia' } });
    await page.goto(stack.origin + framePath);
    assert.equal(await theme(page), 'sepia');
    await page.click('button[title="Toggle dark/light mode"]');
    assert.equal(await theme(page), 'dark');
    await page.context().close();
  });
});

describe('theme messages from an embedding window', () => {
  const parentUrl = () => stack.embedderOrigin + '/embedder';
  const themeMessage = { type: 'arko:theme', vars: { '--arko-bg': 'rgb(1, 2, 3)', color: 'red' }, mode: 'light' };

  // The parent frames the page next to a second frame; both can post to it.
  function parentPage() {
    return `<!DOCTYPE html><html><body>
        <iframe id="viewer" src="${stack.origin}${framePath}"></iframe>
        <iframe id="other" srcdoc="<p>other</p>"></iframe>
        <script>
          window.readyMessages = [];
          window.addEventListener('message', (e) => {
            if (e.source === document.getElementById('viewer').contentWindow) window.readyMessages.push(e.data);
          });
        </script></body></html>`;
  }

  const viewerFrame = async (page) => {
    await page.waitForFunction(() => window.readyMessages && window.readyMessages.length > 0);
    return (await page.$('#viewer')).contentFrame();
  };
  const frameState = (frame) => frame.evaluate(() => ({
    mode: document.documentElement.getAttribute('data-bs-theme'),
    bg: document.documentElement.style.getPropertyValue('--arko-bg'),
    color: document.documentElement.style.getPropertyValue('color'),
    stored: localStorage.getItem('theme'),
  }));

  test('the framed page announces itself and applies its parent\'s theme', async () => {
    stack.embedderPages['/embedder'] = parentPage();
    const page = await stack.newPage();
    await page.goto(parentUrl());
    const frame = await viewerFrame(page);
    assert.deepEqual(await page.evaluate(() => window.readyMessages), [{ type: 'arko:theme-ready' }]);
    assert.equal((await frameState(frame)).mode, 'dark');

    await page.evaluate((message) => document.getElementById('viewer').contentWindow.postMessage(message, '*'), themeMessage);
    await frame.waitForFunction(() => document.documentElement.getAttribute('data-bs-theme') === 'light');
    assert.deepEqual(await frameState(frame), { mode: 'light', bg: 'rgb(1, 2, 3)', color: '', stored: null });
    // The toggle icons are not updated by the parent's theme.
    assert.equal(await frame.evaluate(() => document.getElementById('theme-icon-light').classList.contains('d-none')), true);
    await page.context().close();
  });

  test('the same message from another window, or of another type, changes nothing', async () => {
    stack.embedderPages['/embedder'] = parentPage();
    const page = await stack.newPage();
    await page.goto(parentUrl());
    const frame = await viewerFrame(page);
    const other = await (await page.$('#other')).contentFrame();
    await other.evaluate((message) => window.parent.frames[0].postMessage(message, '*'), themeMessage);
    await page.evaluate((message) => {
      const target = document.getElementById('viewer').contentWindow;
      target.postMessage({ ...message, type: 'arko:other' }, '*');
      target.postMessage(null, '*');
    }, themeMessage);
    // A marker posted last by the parent: once it arrives, the others were handled.
    await page.evaluate(() => document.getElementById('viewer').contentWindow.postMessage({ type: 'arko:theme', vars: { '--marker': '1' } }, '*'));
    await frame.waitForFunction(() => document.documentElement.style.getPropertyValue('--marker') === '1');
    assert.deepEqual(await frameState(frame), { mode: 'dark', bg: '', color: '', stored: null });
    await page.context().close();
  });

  test('a page that is not framed sends no theme-ready message', async () => {
    const page = await stack.newPage();
    await page.addInitScript(() => {
      window.__messages = [];
      window.addEventListener('message', (e) => window.__messages.push(e.data));
    });
    await page.goto(stack.origin + framePath);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
    assert.deepEqual(await page.evaluate(() => window.__messages), []);
    await page.context().close();
  });
});

describe('toasts', () => {
  test('a toast appears and is removed after 5 s', async () => {
    const page = await stack.newPage();
    await page.clock.install();
    await page.goto(stack.origin + framePath);
    await page.evaluate(() => showToast('Saved <b>x</b>', 'success'));
    const toast = page.locator('#toast-container .toast');
    assert.equal(await toast.count(), 1);
    assert.match(await toast.getAttribute('id'), /^toast-\d+$/);
    assert.equal(await toast.getAttribute('role'), 'alert');
    assert.equal(await toast.getAttribute('aria-live'), 'assertive');
    assert.match(await toast.getAttribute('class'), /bg-success/);
    assert.equal(await toast.locator('.toast-body').innerText(), 'Saved <b>x</b>');
    assert.equal(await toast.locator('.bi-check-circle').count(), 1);

    await page.clock.runFor(4500);
    assert.equal(await toast.count(), 1);
    await page.clock.runFor(1500);
    assert.equal(await toast.count(), 0);
    await page.context().close();
  });

  test('types choose colour and icon; without the container nothing happens', async () => {
    const page = await stack.newPage();
    await page.goto(stack.origin + framePath);
    const classes = await page.evaluate(() => ['error', 'warning', 'info', 'other', undefined, 'constructor'].map((type) => {
      showToast('m', type);
      const toast = document.querySelector('#toast-container .toast:last-child');
      return [...toast.classList].filter((c) => c.startsWith('bg-')).concat(toast.querySelector('i').className);
    }));
    assert.deepEqual(classes, [
      ['bg-danger', 'bi bi-exclamation-triangle me-2'],
      ['bg-warning', 'bi bi-exclamation-circle me-2'],
      ['bg-info', 'bi bi-info-circle me-2'],
      ['bg-info', 'bi bi-info-circle me-2'],
      ['bg-info', 'bi bi-info-circle me-2'],
      ['bg-info', 'bi bi-info-circle me-2'],
    ]);
    const withoutContainer = await page.evaluate(() => {
      document.getElementById('toast-container').remove();
      showToast('m', 'error');
      return document.querySelectorAll('.toast').length;
    });
    assert.equal(withoutContainer, 0);
    await page.context().close();
  });
});

describe('content-delivery files', () => {
  test('every CDN script and style sheet carries the hash of the pinned npm file, and loads', async () => {
    const page = await stack.newPage();
    await page.goto(stack.origin + framePath);
    const tags = await page.evaluate(() => [...document.querySelectorAll('script[src], link[rel="stylesheet"]')]
      .map((e) => ({ url: e.src || e.href, integrity: e.integrity, crossorigin: e.getAttribute('crossorigin') })));
    const cdnTags = tags.filter((t) => new URL(t.url).host === 'cdn.jsdelivr.net');
    assert.equal(cdnTags.length, 4);
    for (const tag of cdnTags) {
      const file = cdnFile(tag.url);
      assert.ok(file, `${tag.url} is one of the pinned packages`);
      assert.equal(tag.integrity, sriOf(file), tag.url);
      assert.equal(tag.crossorigin, 'anonymous', tag.url);
    }
    // Each hash held: the browser ran and applied what it fetched.
    const loaded = await page.evaluate(() => ({
      bootstrap: typeof bootstrap !== 'undefined',
      mermaid: typeof mermaid !== 'undefined',
      sheets: [...document.styleSheets].filter((s) => s.href && s.href.includes('cdn.jsdelivr.net'))
        .map((s) => s.cssRules.length > 0),
    }));
    assert.deepEqual(loaded, { bootstrap: true, mermaid: true, sheets: [true, true] });
    assert.ok(tags.some((t) => t.url === stack.origin + '/arko-bootstrap-bridge.css'));
    assert.deepEqual(page.consoleMessages.filter((m) => /integrity|pageerror/i.test(m)), []);
    await page.context().close();
  });

  test('the bridge style sheet comes from the front, not the viewer', async () => {
    const page = await stack.newPage();
    const response = await page.goto(stack.origin + '/arko-bootstrap-bridge.css');
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-type'], /text\/css/);
    // The file that scripts/front serves too: what these tests check is what a deployment shows.
    const sheet = new URL('../../../deploy/static/arko-bootstrap-bridge.css', import.meta.url);
    assert.equal(await response.text(), fs.readFileSync(sheet, 'utf8'));
    await page.context().close();
  });
});

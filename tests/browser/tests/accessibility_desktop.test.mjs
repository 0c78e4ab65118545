// Every page at a desktop width, in the dark and the light theme: axe-core's WCAG
// 2.1 A and AA rules find no critical or serious fault (but the listed exceptions);
// and, on a desktop and on a phone, the pages' height fits the window where it must.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { auditEveryPage } from '../axe_audit.mjs';
import { guard } from '../harness.mjs';
import { DEVICES, openPage, sampleStack } from '../sample_pages.mjs';

guard();
const stack = sampleStack();

const DEVICE = 'desktop';

auditEveryPage(stack, DEVICE);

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
        const page = await openPage(stack, { path: '/' }, device, 'dark');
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
      const page = await openPage(stack, { path: '/book/rust_book/pdf/viewer' }, device, 'light');
      const layout = await fits(page);
      assert.equal(layout.scrolls, false, device);
      assert.equal(layout.footerBottom, layout.window, device);
      const frame = await page.locator('iframe.pdf-frame').boundingBox();
      assert.ok(frame.height > layout.window / 2, `${device}: frame ${frame.height} px high`);
      await page.context().close();
    }
  });
});

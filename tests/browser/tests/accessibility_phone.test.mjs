// Every page on a phone (390 px, touch), in the dark and the light theme: axe-core's
// WCAG 2.1 A and AA rules find no critical or serious fault (but the listed
// exceptions), and no page is wider than the phone's screen.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { auditEveryPage } from '../axe_audit.mjs';
import { guard } from '../harness.mjs';
import { PAGES, openPage, sampleStack } from '../sample_pages.mjs';

guard();
const stack = sampleStack();

const DEVICE = 'phone';

auditEveryPage(stack, DEVICE);

describe('fits a phone screen', () => {
  for (const entry of PAGES) {
    test(entry.name, async () => {
      const page = await openPage(stack, entry, DEVICE, 'dark');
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

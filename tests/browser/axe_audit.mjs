// axe-core's WCAG 2.1 A and AA rules run in a page: the critical and serious
// violations, less the faults this system may not mend.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';
import { PAGES, THEMES, openPage } from './sample_pages.mjs';

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Faults axe reports that this system may not mend, each with the reason.
const EXCEPTIONS = [
  {
    rule: 'label',
    selector: '#page-content li input[type="checkbox"][disabled]',
    reason: 'the check boxes of a task list are the markdown renderer\'s own HTML, which gives them no label; ' +
      'they are disabled and stand at the start of the item\'s text',
  },
];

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

// One test per sample page and colour mode on `device`, then one that every
// exception was still needed by some page.
export function auditEveryPage(stack, device) {
  describe('no critical or serious WCAG 2.1 AA fault', () => {
    for (const entry of PAGES) {
      for (const theme of THEMES) {
        test(`${entry.name}, ${theme}`, async () => {
          const page = await openPage(stack, entry, device, theme);
          assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-bs-theme')), theme);
          assert.deepEqual(await seriousViolations(page), []);
          assert.deepEqual(page.consoleMessages.filter((m) => m.startsWith('pageerror')), []);
          await page.context().close();
        });
      }
    }

    test('every exception is still needed', () => {
      assert.deepEqual(EXCEPTIONS.filter((e) => !exceptionsUsed.has(e)).map((e) => e.reason), []);
    });
  });
}

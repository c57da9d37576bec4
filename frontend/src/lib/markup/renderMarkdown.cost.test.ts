// Any member's text is rendered for everyone, so no body may make the formatter slow: each
// adversarial body renders within a budget of CPU time, a few times what an ordinary body of
// the same length costs. CPU time rather than the clock, so that a loaded machine does not
// fail the test; the least of a few runs, so that a collection does not.
import { describe, expect, it } from 'vitest';
import { ADVERSARIAL_BODIES, ORDINARY_BODY } from './adversarialBodies.js';
import { renderMarkdown } from './renderMarkdown';

const context = { known: new Set(['bob', 'anna']), self: 'anna' };
const BUDGET_MS = 10;

function cpuMs(body: string): number {
	let least = Infinity;
	for (let run = 0; run < 3; run++) {
		const start = process.cpuUsage();
		renderMarkdown(body, context);
		const used = process.cpuUsage(start);
		least = Math.min(least, (used.user + used.system) / 1000);
	}
	return least;
}

describe('the cost of rendering a body', () => {
	it('an ordinary body of 16,000 characters renders well within the budget', () => {
		expect(cpuMs(ORDINARY_BODY)).toBeLessThan(BUDGET_MS / 2);
	});

	it.each(Object.entries(ADVERSARIAL_BODIES))('%s renders within the budget', (_, body) => {
		expect(body.length).toBeGreaterThanOrEqual(16_000);
		expect(cpuMs(body)).toBeLessThan(BUDGET_MS);
	});
});

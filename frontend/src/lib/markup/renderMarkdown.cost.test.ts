// Any member's text is rendered for everyone, so no body may make the formatter slow: each
// adversarial body costs at most a few times what an ordinary body of the same length costs
// in the same run (a rule that rescans its line costs hundreds of times more). CPU time
// rather than the clock, and the least of a few runs, so that neither a loaded machine nor a
// collection fails the test.
import { describe, expect, it } from 'vitest';
import { ADVERSARIAL_BODIES, ORDINARY_BODY } from './adversarialBodies.js';
import { renderMarkdown } from './renderMarkdown';

const context = { known: new Set(['bob', 'anna']), self: 'anna' };
// Times the ordinary body's cost, with a floor for the timer's grain.
const FACTOR = 8;
const FLOOR_MS = 2;

function cpuMs(body: string): number {
	let least = Infinity;
	for (let run = 0; run < 5; run++) {
		const start = process.cpuUsage();
		renderMarkdown(body, context);
		const used = process.cpuUsage(start);
		least = Math.min(least, (used.user + used.system) / 1000);
	}
	return least;
}

describe('the cost of rendering a body', () => {
	const budget = Math.max(FLOOR_MS, FACTOR * cpuMs(ORDINARY_BODY));

	it.each(Object.entries(ADVERSARIAL_BODIES))('%s renders within the budget', (_, body) => {
		expect(body.length).toBeGreaterThanOrEqual(16_000);
		expect(cpuMs(body)).toBeLessThan(budget);
	});
});

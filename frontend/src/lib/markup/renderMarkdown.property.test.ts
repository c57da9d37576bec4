// Seeded random bodies built from the marks, addresses and HTML pieces that matter: whatever
// they combine to, the rendered HTML holds nothing outside the subset, and a body without marks
// reads back exactly as typed. A failure prints the seed and the body.
import { describe, expect, it } from 'vitest';
import { auditHtml, visibleText } from './auditHtml';
import { renderMarkdown } from './renderMarkdown';

function random(seed: number): () => number {
	// mulberry32: small, fast and the same on every machine.
	let state = seed >>> 0;
	return () => {
		state = (state + 0x6d2b79f5) >>> 0;
		let t = state;
		t = Math.imul(t ^ (t >>> 15), t | 1);
		t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
		return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
	};
}

const MARKED = [
	'`', '```', '**', '*', '_', '~', '[', ']', '(', ')', '](', 'http://', 'https://', 'javascript:',
	'data:', '- ', '• ', '-', '\n', ' ', '\t', '@', '@bob', '@Anna', '@team', 'a', 'Я', '1', '.', '/',
	'<', '>', '"', "'", '&', '&amp;', '&lt;', '&#34;', '=', '<script>', '</script>', '<img src=x onerror=alert(1)>',
	'<a href="', '" onclick="', 'onmouseover=', '<code>', '</code>', '<span class="mention">', '<!--', '-->',
	'<![CDATA[', '<svg/onload=alert(1)>', '<style>', 'x.example', '\u0000', '\u2028', '😀'
];
const PLAIN = ['<', '>', '"', "'", '&', '&amp;', '&#60;', '=', '/', ' ', 'a', 'Я', '1', '.', '<b>', '</p>', '<!--', '😀'];

// Marks wrapped around a random inner body, so that well-formed constructs nest inside each
// other (an address holding inline code and a mention, a link inside bold text, …).
const CONSTRUCTS: ((inner: string) => string)[] = [
	(inner) => `[${inner}](https://${inner})`,
	(inner) => `\`${inner}\``,
	(inner) => `**${inner}**`,
	(inner) => ` _${inner}_ `,
	(inner) => `~${inner}~`,
	(inner) => `\`\`\`${inner}\`\`\``,
	(inner) => ` http://${inner}`,
	(inner) => `\n- ${inner}\n`
];

function body(next: () => number, pieces: string[], maxPieces: number, depth = 0): string {
	let text = '';
	const count = Math.floor(next() * maxPieces);
	for (let i = 0; i < count; i++) {
		if (pieces === MARKED && depth < 3 && next() < 0.2) {
			const construct = CONSTRUCTS[Math.floor(next() * CONSTRUCTS.length)];
			text += construct(body(next, pieces, 6, depth + 1));
		} else {
			text += pieces[Math.floor(next() * pieces.length)];
		}
	}
	return text;
}

const context = { known: new Set(['bob', 'anna', 'team']), self: 'anna' };
const ROUNDS = 2000;
// A few seconds here; room for a slow machine.
const TIME_LIMIT_MS = 60_000;

describe('renderMarkdown on random bodies', () => {
	it('never writes an element or attribute outside the subset', () => {
		for (let seed = 1; seed <= ROUNDS; seed++) {
			const text = body(random(seed), MARKED, 40);
			for (const mentions of [context, null]) {
				const faults = auditHtml(renderMarkdown(text, mentions));
				if (faults.length > 0) expect({ seed, text, faults }).toEqual({ seed, text, faults: [] });
			}
		}
	}, TIME_LIMIT_MS);

	it('shows a body without marks exactly as typed', () => {
		for (let seed = 1; seed <= ROUNDS; seed++) {
			const text = body(random(seed), PLAIN, 30);
			const shown = visibleText(renderMarkdown(text, context));
			if (shown !== text) expect({ seed, shown }).toEqual({ seed, shown: text });
		}
	}, TIME_LIMIT_MS);
});

import { describe, expect, it } from 'vitest';
import { channelName, commitChip, failureText, failureTextWithoutStatus, logoProblem, workspaceSlug } from './rules';

describe('channel names', () => {
	it.each([
		{ input: 'dev team', name: null },
		{ input: '  Releases-2026 ', name: 'releases-2026' },
		{ input: 'Новости-ёлка', name: 'новости-ёлка' },
		{ input: 'a'.repeat(60), name: 'a'.repeat(60) },
		{ input: 'a'.repeat(61), name: null },
		{ input: '   ', name: null },
		{ input: 'under_score', name: null },
		{ input: 'café', name: null }
	])('"$input" → $name', ({ input, name }) => {
		expect(channelName(input)).toBe(name);
	});
});

describe('workspace slugs', () => {
	const now = 1_767_600_000_000;
	it.each([
		{ name: 'Квант', slug: `квант-${now.toString(36)}` },
		{ name: '  Acme Corp  ', slug: `acme-corp-${now.toString(36)}` },
		{ name: 'Hello, World!', slug: `hello-world--${now.toString(36)}` },
		{ name: 'Ёжик & Co 2', slug: `ёжик-co-2-${now.toString(36)}` }
	])('"$name" → $slug', ({ name, slug }) => {
		expect(workspaceSlug(name, now)).toBe(slug);
	});
});

describe('invite chips', () => {
	it.each([
		{ chips: [], typed: ' @Bob ', after: ['bob'] },
		{ chips: ['bob'], typed: '@BOB', after: ['bob'] },
		{ chips: ['bob'], typed: 'carol', after: ['bob', 'carol'] },
		{ chips: ['bob'], typed: '  ', after: ['bob'] },
		{ chips: [], typed: '@', after: [] },
		{ chips: [], typed: '@@x', after: ['@x'] }
	])('$chips + "$typed" → $after', ({ chips, typed, after }) => {
		expect(commitChip(chips, typed)).toEqual(after);
	});
});

describe('logo checks', () => {
	const MB = 1024 * 1024;
	it.each([
		{ type: 'image/png', size: 2 * MB, problem: 'Файл больше 1 МБ' },
		{ type: 'image/png', size: MB, problem: null },
		{ type: 'image/jpeg', size: MB + 1, problem: 'Файл больше 1 МБ' },
		{ type: 'image/svg+xml', size: 10, problem: null },
		{ type: 'image/gif', size: 10, problem: 'Только PNG, JPG или SVG' },
		{ type: '', size: 10, problem: 'Только PNG, JPG или SVG' }
	])('$type of $size bytes → $problem', ({ type, size, problem }) => {
		expect(logoProblem({ type, size })).toBe(problem);
	});
});

describe('failure texts', () => {
	it.each([
		{ error: new Error('409: name taken'), plain: '409: name taken', bare: 'name taken' },
		{ error: 'Error: host says no', plain: 'host says no', bare: 'host says no' },
		{ error: new Error('Error: 500: boom'), plain: '500: boom', bare: 'boom' }
	])('$plain', ({ error, plain, bare }) => {
		expect(failureText(error)).toBe(plain);
		expect(failureTextWithoutStatus(error)).toBe(bare);
	});
});

import { describe, expect, it, vi } from 'vitest';
import { installBridge } from './fakeBridges';
import { takeSharedPayload } from './sharing';

const photo = { name: 'cat.jpg', size: 2048, mime: 'image/jpeg', path: '/data/shared/cat.jpg' };

function share(text: string | null | undefined) {
	return installBridge('QueltSharing', { take: vi.fn(() => text) });
}

describe('takeSharedPayload', () => {
	it('reads nothing without the bridge', () => {
		expect(takeSharedPayload()).toBeNull();
	});

	it.each([
		[JSON.stringify({ files: [photo], text: 'look' }), { files: [photo], text: 'look' }],
		[JSON.stringify({ files: [photo] }), { files: [photo], text: '' }],
		[JSON.stringify({ text: 'just text' }), { files: [], text: 'just text' }],
		[JSON.stringify({ files: 'nope', text: ' hi ' }), { files: [], text: ' hi ' }],
		[JSON.stringify({ files: [photo], text: 42 }), { files: [photo], text: '' }],
		[JSON.stringify({ files: [{ ...photo, mime: null }] }), { files: [{ ...photo, mime: '' }], text: '' }],
		// Entries whose bytes could not be read back are dropped.
		[
			JSON.stringify({ files: [photo, { name: 'x' }, { ...photo, size: -1 }, { ...photo, path: 3 }, null] }),
			{ files: [photo], text: '' }
		]
	])('%s', (text, expected) => {
		share(text);
		expect(takeSharedPayload()).toEqual(expected);
	});

	it.each([
		[null],
		[''],
		['not json'],
		['null'],
		['[]'],
		[JSON.stringify({ files: [], text: '  \n ' })],
		[JSON.stringify({ files: [{ name: 'broken' }] })]
	])('%j is no share', (text) => {
		share(text);
		expect(takeSharedPayload()).toBeNull();
	});

	it('treats a throwing bridge as no share', () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		installBridge('QueltSharing', {
			take: () => {
				throw new Error('dead');
			}
		});
		expect(takeSharedPayload()).toBeNull();
	});
});

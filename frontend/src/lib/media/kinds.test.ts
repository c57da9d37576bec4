import { describe, expect, it } from 'vitest';
import { attachmentKind, isCompressible, isMediaFile } from './kinds';

describe('file classification', () => {
	it.each([
		['image/png', 'photo', true, true],
		['image/jpeg', 'photo', true, true],
		['image/webp', 'photo', true, true],
		['image/gif', 'animation', true, false],
		['image/svg+xml', 'file', false, false],
		['video/mp4', 'video', true, false],
		['audio/ogg', 'file', false, false],
		['application/pdf', 'file', false, false],
		['', 'file', false, false],
		['text/image/png', 'file', false, false]
	])('%s is %s (media %s, compressible %s)', (type, kind, media, compressible) => {
		const file = { type };
		expect([attachmentKind(file), isMediaFile(file), isCompressible(file)]).toEqual([kind, media, compressible]);
	});
});

import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../testing/fakeShell';
import { openSharedFile, readSharedChunk } from './sharedFiles';

const MiB = 1024 * 1024;

/** A shared file whose byte i is i mod 251, served as the host serves ranges. */
function shareOf(size: number) {
	const asked: [number, number][] = [];
	const shell = installFakeShell({
		shared_file_chunk: ({ offset, length }) => {
			asked.push([offset as number, length as number]);
			const end = Math.min(size, (offset as number) + (length as number));
			const bytes = Buffer.alloc(end - (offset as number));
			for (let i = 0; i < bytes.length; i++) bytes[i] = ((offset as number) + i) % 251;
			return bytes.toString('base64');
		}
	});
	return { asked, shell };
}

describe('shared files', () => {
	it('reads an image of exactly 32 MiB whole, as a real file', async () => {
		const { asked } = shareOf(32 * MiB);
		const file = await openSharedFile({ name: 'p.jpg', size: 32 * MiB, mime: 'image/jpeg', path: '/s/p.jpg' });
		expect([file instanceof File, file.name, file.type, file.size]).toEqual([true, 'p.jpg', 'image/jpeg', 32 * MiB]);
		expect(asked).toEqual([[0, 32 * MiB]]);
	});

	it('reads one byte more, or anything not an image, lazily by clamped slices', async () => {
		const { asked } = shareOf(32 * MiB + 1);
		const file = await openSharedFile({ name: 'p.jpg', size: 32 * MiB + 1, mime: 'image/jpeg', path: '/s/p.jpg' });
		expect([file instanceof File, file.type, asked]).toEqual([false, 'image/jpeg', []]);
		const tail = new Uint8Array(await file.slice(32 * MiB - 2, 40 * MiB).arrayBuffer());
		expect([...tail]).toEqual([0, 1, 2].map((i) => (32 * MiB - 2 + i) % 251));
		expect(await file.slice(-5, 3).arrayBuffer()).toEqual(new Uint8Array([0, 1, 2]).buffer);
		expect(asked).toEqual([
			[32 * MiB - 2, 3],
			[0, 3]
		]);
	});

	it('asks the host nothing for an empty range', async () => {
		const { asked } = shareOf(10);
		const file = await openSharedFile({ name: 'a.txt', size: 10, mime: 'text/plain', path: '/s/a.txt' });
		expect((await file.slice(8, 2).arrayBuffer()).byteLength).toBe(0);
		expect((await readSharedChunk('/s/a.txt', 0, 0)).length).toBe(0);
		expect(asked).toEqual([]);
	});
});

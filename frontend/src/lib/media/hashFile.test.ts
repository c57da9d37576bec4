// @vitest-environment node
import { createHash, randomBytes } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { CHUNK_SIZE, type FileSource } from './fileSource';
import { hashFile } from './hashFile';
import { installHasher } from './hasher';
import { installNodeHasher } from './testing/nodeHasher';

const MiB = 1024 * 1024;

describe('hashFile', () => {
	it('gives the SHA-256 of a file over 8 MiB, fed in 8 MiB slices in order', async () => {
		const hasher = installNodeHasher();
		const bytes = randomBytes(2 * CHUNK_SIZE + 3 * MiB + 17);
		const digest = await hashFile(new File([bytes], 'big.bin'));
		expect(digest).toBe(createHash('sha256').update(bytes).digest('hex'));
		expect(hasher.updates).toEqual([[CHUNK_SIZE, CHUNK_SIZE, 3 * MiB + 17]]);
	});

	it('hashes an empty file as the empty message', async () => {
		installNodeHasher();
		expect(await hashFile(new File([], 'empty'))).toBe(createHash('sha256').digest('hex'));
	});

	it('reads a file-like source through its slices', async () => {
		installNodeHasher();
		const bytes = randomBytes(CHUNK_SIZE + 5);
		const asked: [number, number][] = [];
		const source: FileSource = {
			name: 'shared.bin',
			size: bytes.length,
			type: '',
			slice: (start, end) => {
				asked.push([start, end]);
				return { arrayBuffer: async () => new Uint8Array(bytes.subarray(start, end)).buffer };
			}
		};
		expect(await hashFile(source)).toBe(createHash('sha256').update(bytes).digest('hex'));
		expect(asked).toEqual([
			[0, CHUNK_SIZE],
			[CHUNK_SIZE, CHUNK_SIZE + 5]
		]);
	});

	it('frees the hasher when a read fails, and passes the failure on', async () => {
		let freed = false;
		installHasher(async () => ({ update() {}, finish: () => 'never', free: () => void (freed = true) }));
		const broken: FileSource = {
			name: 'gone',
			size: 10,
			type: '',
			slice: () => ({ arrayBuffer: () => Promise.reject(new Error('not a shared file')) })
		};
		await expect(hashFile(broken)).rejects.toThrow('not a shared file');
		expect(freed).toBe(true);
	});
});

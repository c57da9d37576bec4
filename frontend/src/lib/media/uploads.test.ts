// @vitest-environment node
// Uploads against the fake server, with the waits between attempts recorded instead of slept.
import { createHash, randomBytes } from 'node:crypto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import { HttpError } from '../http/httpError';
import { adoptSession } from '../session/authSession';
import { ALICE, reachAsBrowser, useFakeServer } from '../testing/fakeServer';
import { CHUNK_SIZE } from './fileSource';
import { installNodeHasher } from './testing/nodeHasher';
import { putChunkWithRetry, uploadFile, uploadTimers, UploadCancelled, type UploadProgress } from './uploads';

const suite = useFakeServer();

let token: string;
let waits: number[];
let progress: UploadProgress[];

const options = (extra = {}) => ({
	channelId: 'c-general',
	kind: 'file' as const,
	onProgress: (p: UploadProgress) => progress.push(p),
	...extra
});

function fileOf(size: number, name = 'data.bin'): { file: File; bytes: Buffer } {
	const bytes = randomBytes(size);
	return { file: new File([bytes], name, { type: 'application/octet-stream' }), bytes };
}

const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');

async function log() {
	return (await suite.server.requests()).map((r) => `${r.method} ${r.path}`);
}

beforeEach(async () => {
	installNodeHasher();
	reachAsBrowser(suite.server);
	token = adoptSession(await ServerApi.login(ALICE.email, ALICE.password)).token;
	waits = [];
	progress = [];
	uploadTimers.wait = async (ms) => void waits.push(ms);
	await suite.server.clearRequests();
});

describe('uploadFile', () => {
	it('sends every chunk of a new file, reporting progress, and completes', async () => {
		const { file } = fileOf(CHUNK_SIZE + 10);
		const result = await uploadFile(token, file, options());
		expect(result).toEqual({ attachmentId: expect.stringMatching(/^a-/), status: 'ready' });
		expect(progress).toEqual([
			{ sentBytes: 0, totalBytes: CHUNK_SIZE + 10 },
			{ sentBytes: CHUNK_SIZE, totalBytes: CHUNK_SIZE + 10 },
			{ sentBytes: CHUNK_SIZE + 10, totalBytes: CHUNK_SIZE + 10 }
		]);
		const [announce] = await suite.server.requests();
		expect(JSON.parse(announce.body)).toMatchObject({ filename: 'data.bin', size: CHUNK_SIZE + 10, channel_id: 'c-general', kind: 'file' });
		expect((await log()).slice(1)).toEqual([
			expect.stringMatching(/^PUT \/uploads\/up-\d+\/chunks\/1$/),
			expect.stringMatching(/^PUT \/uploads\/up-\d+\/chunks\/2$/),
			expect.stringMatching(/^POST \/uploads\/up-\d+\/complete$/)
		]);
	});

	it('announces an empty file with the default type and sends its one empty chunk', async () => {
		const result = await uploadFile(token, new File([], 'empty'), options());
		expect(result.status).toBe('ready');
		const [announce] = await suite.server.requests();
		expect(JSON.parse(announce.body)).toMatchObject({ size: 0, mime: 'application/octet-stream', sha256: sha256(Buffer.alloc(0)) });
		expect((await log()).filter((line) => line.includes('/chunks/'))).toHaveLength(1);
	});

	it('reports a file the server already holds as fully sent and never chunks it', async () => {
		const { file } = fileOf(1000);
		await uploadFile(token, file, options());
		await suite.server.clearRequests();
		progress = [];
		expect(await uploadFile(token, file, options())).toEqual({ attachmentId: expect.stringMatching(/^a-/), status: 'ready' });
		expect(progress).toEqual([{ sentBytes: 1000, totalBytes: 1000 }]);
		expect(await log()).toEqual(['POST /uploads']);
	});

	it('resumes from what the server holds: chunks 1 and 3 held, only 2 is sent', async () => {
		const { file, bytes } = fileOf(2 * CHUNK_SIZE + 100);
		const start = await ServerApi.createUpload(token, {
			filename: file.name, size: file.size, mime: file.type, sha256: sha256(bytes), channel_id: 'c-general', kind: 'file'
		});
		if (!('upload_id' in start)) throw new Error('expected a new upload');
		await ServerApi.putUploadChunk(token, start.upload_id, 1, bytes.subarray(0, CHUNK_SIZE));
		await ServerApi.putUploadChunk(token, start.upload_id, 3, bytes.subarray(2 * CHUNK_SIZE));
		await suite.server.clearRequests();

		expect((await uploadFile(token, file, options())).status).toBe('ready');
		expect(progress).toEqual([
			{ sentBytes: CHUNK_SIZE + 100, totalBytes: file.size },
			{ sentBytes: file.size, totalBytes: file.size }
		]);
		expect(await log()).toEqual([
			'POST /uploads',
			`PUT /uploads/${start.upload_id}/chunks/2`,
			`POST /uploads/${start.upload_id}/complete`
		]);
	});

	it('fails when the completion has no attachment id', async () => {
		await suite.server.forceNext({ method: 'POST', path: '/uploads/*', status: 200, body: { ok: true } });
		await expect(uploadFile(token, fileOf(10).file, options())).rejects.toThrow('complete: unexpected response shape');
	});

	it('passes a refused completion on with its status', async () => {
		await suite.server.forceNext({ method: 'POST', path: '/uploads/*', status: 422, body: { code: 'digest_mismatch' } });
		const failure = await uploadFile(token, fileOf(10).file, options()).catch((e) => e);
		expect([failure instanceof HttpError, failure.status]).toEqual([true, 422]);
	});
});

describe('cancelling', () => {
	it('stops between chunks, deletes the upload on the server and raises UploadCancelled', async () => {
		const controller = new AbortController();
		const { file } = fileOf(2 * CHUNK_SIZE);
		const onProgress = (p: UploadProgress) => p.sentBytes > 0 && controller.abort();
		const failure = await uploadFile(token, file, options({ signal: controller.signal, onProgress })).catch((e) => e);
		expect(failure).toBeInstanceOf(UploadCancelled);
		expect(failure.message).toBe('upload cancelled');
		const lines = await log();
		expect(lines.slice(1)).toEqual([expect.stringMatching(/chunks\/1$/), expect.stringMatching(/^DELETE \/uploads\/up-\d+$/)]);
	});

	it('ignores a failed delete', async () => {
		const controller = new AbortController();
		controller.abort();
		await suite.server.forceNext({ method: 'DELETE', path: '/uploads/*', status: 500 });
		await expect(uploadFile(token, fileOf(10).file, options({ signal: controller.signal }))).rejects.toBeInstanceOf(UploadCancelled);
		expect((await log()).filter((line) => line.includes('/chunks/'))).toEqual([]);
	});

	it('cannot cancel a file the server already holds', async () => {
		const { file } = fileOf(10);
		await uploadFile(token, file, options());
		const controller = new AbortController();
		controller.abort();
		expect((await uploadFile(token, file, options({ signal: controller.signal }))).status).toBe('ready');
	});
});

describe('putChunkWithRetry', () => {
	async function newUpload(size: number) {
		const { file } = fileOf(size);
		const start = await ServerApi.createUpload(token, {
			filename: file.name, size, mime: file.type, sha256: '0'.repeat(64), channel_id: 'c-general', kind: 'file'
		});
		if (!('upload_id' in start)) throw new Error('expected a new upload');
		await suite.server.clearRequests();
		return { uploadId: start.upload_id, bytes: new Uint8Array(await file.arrayBuffer()) };
	}

	const chunkPuts = async () => (await log()).filter((line) => line.startsWith('PUT')).length;

	it.each([
		['503 with a Retry-After of 2', 503, { 'retry-after': '2' }, [2000]],
		['429 with a Retry-After of 0.5', 429, { 'retry-after': '0.5' }, [500]],
		['500 without Retry-After', 500, {}, [500]],
		['502 with a Retry-After that is a date', 502, { 'retry-after': 'Wed, 21 Oct 2026 07:28:00 GMT' }, [500]]
	])('retries a chunk answered %s', async (_name, status, headers, expected) => {
		const { uploadId, bytes } = await newUpload(10);
		await suite.server.forceNext({ method: 'PUT', path: '/uploads/*', status, headers });
		await putChunkWithRetry(token, uploadId, 1, bytes);
		expect(waits).toEqual(expected);
		expect(await chunkPuts()).toBe(2);
	});

	it.each([400, 403, 404, 413])('fails at once on %i', async (status) => {
		const { uploadId, bytes } = await newUpload(10);
		await suite.server.forceNext({ method: 'PUT', path: '/uploads/*', status });
		const failure = await putChunkWithRetry(token, uploadId, 1, bytes).catch((e) => e);
		expect([failure instanceof HttpError, failure.status, waits]).toEqual([true, status, []]);
		expect(await chunkPuts()).toBe(1);
	});

	it('gives up on a server fault after five attempts', async () => {
		const { uploadId, bytes } = await newUpload(10);
		await suite.server.forceNext({ method: 'PUT', path: '/uploads/*', status: 503, times: 5 });
		await expect(putChunkWithRetry(token, uploadId, 1, bytes)).rejects.toMatchObject({ status: 503 });
		expect(waits).toEqual([500, 1000, 2000, 4000]);
		expect(await chunkPuts()).toBe(5);
	});

	it('waits 500, 1000, 2000 and 4000 ms between five network failures, then fails', async () => {
		const { uploadId, bytes } = await newUpload(10);
		const serverFetch = globalThis.fetch;
		let attempts = 0;
		vi.stubGlobal('fetch', (path: string, init?: RequestInit) => {
			if (init?.method !== 'PUT') return serverFetch(path, init);
			attempts++;
			return Promise.reject(new TypeError('fetch failed'));
		});
		await expect(putChunkWithRetry(token, uploadId, 1, bytes)).rejects.toThrow('fetch failed');
		expect([attempts, waits]).toEqual([5, [500, 1000, 2000, 4000]]);
	});
});

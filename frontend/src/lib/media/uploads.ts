// Content-addressed, resumable uploads: a file is hashed, announced, and sent in the chunks the
// server does not hold yet, each retried with back-off. Cancelling is noticed between chunks.
import { cancelUpload, completeUpload, createUpload, putUploadChunk } from '../api/uploads';
import { HttpError } from '../http/httpError';
import { chunkCount, chunkRange, readChunk, type FileSource } from './fileSource';
import { hashFile } from './hashFile';
import type { UploadKind } from './kinds';

export interface UploadProgress {
	sentBytes: number;
	totalBytes: number;
}

export interface UploadOptions {
	channelId: string;
	kind: UploadKind;
	signal?: AbortSignal;
	onProgress?: (progress: UploadProgress) => void;
}

export interface UploadResult {
	attachmentId: string;
	status: string;
}

export class UploadCancelled extends Error {
	constructor() {
		super('upload cancelled');
		this.name = 'UploadCancelled';
	}
}

/** The waits between chunk attempts; tests put their own clock here. */
export const uploadTimers = {
	wait: (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))
};

const MAX_ATTEMPTS = 5;
const MAX_BACKOFF_MS = 8000;

export async function uploadFile(token: string, file: FileSource, options: UploadOptions): Promise<UploadResult> {
	const sha256 = await hashFile(file);
	const reply = await createUpload(token, {
		filename: file.name,
		size: file.size,
		mime: file.type || 'application/octet-stream',
		sha256,
		channel_id: options.channelId,
		kind: options.kind
	});
	if ('attachment_id' in reply) {
		options.onProgress?.({ sentBytes: file.size, totalBytes: file.size });
		return { attachmentId: reply.attachment_id, status: reply.status };
	}
	if (typeof reply.upload_id !== 'string' || !Array.isArray(reply.received)) {
		throw new Error('upload: unexpected response shape');
	}
	return resumeUpload(token, file, reply.upload_id, reply.received, options);
}

async function stopIfAborted(token: string, uploadId: string, signal?: AbortSignal): Promise<void> {
	if (!signal?.aborted) return;
	await cancelUpload(token, uploadId).catch(() => {});
	throw new UploadCancelled();
}

export async function resumeUpload(
	token: string,
	file: FileSource,
	uploadId: string,
	received: number[],
	options: UploadOptions
): Promise<UploadResult> {
	const count = chunkCount(file.size);
	const held = new Set(received);
	const length = (n: number) => chunkRange(n, file.size)[1] - chunkRange(n, file.size)[0];
	let sentBytes = 0;
	// Numbers the file does not have count for nothing.
	for (let n = 1; n <= count; n++) if (held.has(n)) sentBytes += length(n);
	options.onProgress?.({ sentBytes, totalBytes: file.size });
	for (let n = 1; n <= count; n++) {
		if (held.has(n)) continue;
		await stopIfAborted(token, uploadId, options.signal);
		const bytes = await readChunk(file, n);
		await putChunkWithRetry(token, uploadId, n, bytes);
		sentBytes += bytes.length;
		options.onProgress?.({ sentBytes, totalBytes: file.size });
	}
	await stopIfAborted(token, uploadId, options.signal);
	const done = await completeUpload(token, uploadId);
	if (typeof done?.attachment_id !== 'string') throw new Error('complete: unexpected response shape');
	return { attachmentId: done.attachment_id, status: done.status };
}

// Network failures, throttling and server faults may pass; any other refusal will not.
function retryable(error: unknown): boolean {
	return !(error instanceof HttpError) || error.status === 429 || error.status >= 500;
}

function delayBefore(attempt: number, error: unknown): number {
	if (error instanceof HttpError && error.retryAfterSecs !== undefined) return error.retryAfterSecs * 1000;
	return Math.min(500 * 2 ** (attempt - 1), MAX_BACKOFF_MS);
}

export async function putChunkWithRetry(token: string, uploadId: string, n: number, bytes: Uint8Array): Promise<void> {
	for (let attempt = 1; ; attempt++) {
		try {
			return await putUploadChunk(token, uploadId, n, bytes);
		} catch (error) {
			if (!retryable(error) || attempt === MAX_ATTEMPTS) throw error;
			await uploadTimers.wait(delayBefore(attempt, error));
		}
	}
}

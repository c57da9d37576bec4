// Files as uploads read them: a real File, or anything file-like that can hand out byte ranges
// (a shared file read back from the host). Uploads go in numbered 8 MiB chunks from 1.

export interface FileSource {
	readonly name: string;
	readonly size: number;
	readonly type: string;
	slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

export const CHUNK_SIZE = 8 * 1024 * 1024;

/** An empty file still has one (empty) chunk. */
export function chunkCount(size: number): number {
	return Math.max(1, Math.ceil(size / CHUNK_SIZE));
}

/** The byte range of chunk `n`, end exclusive. */
export function chunkRange(n: number, size: number): [number, number] {
	const start = (n - 1) * CHUNK_SIZE;
	return [start, Math.min(start + CHUNK_SIZE, size)];
}

export async function readChunk(file: FileSource, n: number): Promise<Uint8Array> {
	const [start, end] = chunkRange(n, file.size);
	return new Uint8Array(await file.slice(start, end).arrayBuffer());
}

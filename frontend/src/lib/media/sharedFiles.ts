// Files shared into the app, read back from the host's shared-files area by range. A picture
// of up to 32 MiB is read whole so that it can be re-encoded; anything else is read lazily,
// one slice at a time, like any upload.
import type { SharedFile } from '../android/sharing';
import { invoke } from '../shell/bridge';
import type { FileSource } from './fileSource';

const WHOLE_IMAGE_LIMIT = 32 * 1024 * 1024;

export async function readSharedChunk(path: string, offset: number, length: number): Promise<Uint8Array> {
	if (length <= 0) return new Uint8Array(0);
	const binary = atob(await invoke<string>('shared_file_chunk', { path, offset, length }));
	const bytes = new Uint8Array(binary.length);
	for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
	return bytes;
}

export async function openSharedFile(record: SharedFile): Promise<FileSource> {
	const { name, size, mime, path } = record;
	if (mime.startsWith('image/') && size <= WHOLE_IMAGE_LIMIT) {
		return new File([(await readSharedChunk(path, 0, size)) as Uint8Array<ArrayBuffer>], name, { type: mime });
	}
	return {
		name,
		size,
		type: mime,
		slice(start, end) {
			const from = Math.min(Math.max(start, 0), size);
			const to = Math.min(Math.max(end, from), size);
			return { arrayBuffer: async () => (await readSharedChunk(path, from, to - from)).slice().buffer };
		}
	};
}

// The digest an upload is announced with, read one chunk at a time so that a large file is
// never held whole.
import { chunkCount, readChunk, type FileSource } from './fileSource';
import { createHasher } from './hasher';

export async function hashFile(file: FileSource): Promise<string> {
	const hasher = await createHasher();
	try {
		for (let n = 1; n <= chunkCount(file.size); n++) hasher.update(await readChunk(file, n));
	} catch (error) {
		hasher.free();
		throw error;
	}
	return hasher.finish();
}

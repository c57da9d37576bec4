// A stand-in for the shared core's hasher in unit tests, over Node's SHA-256: it keeps the
// length of every update so that tests can see how a file was fed to it.
import { createHash } from 'node:crypto';
import { installHasher, type Sha256Hasher } from '../hasher';

export function installNodeHasher(): { updates: number[][] } {
	const log = { updates: [] as number[][] };
	installHasher(async () => {
		const hash = createHash('sha256');
		const updates: number[] = [];
		log.updates.push(updates);
		let done = false;
		const hasher: Sha256Hasher = {
			update(bytes) {
				if (done) throw new Error('hasher used after finish');
				updates.push(bytes.length);
				hash.update(bytes);
			},
			finish() {
				if (done) throw new Error('hasher used after finish');
				done = true;
				return hash.digest('hex');
			},
			free() {
				done = true;
			}
		};
		return hasher;
	});
	return log;
}

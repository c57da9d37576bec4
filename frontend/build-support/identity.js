// The front end's identity as the build stamps it: the version from package.json and the
// source revision it was built from.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

const UNKNOWN_COMMIT = '00000000';

/** @returns {string} */
export function appVersion() {
	const manifest = JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8'));
	return manifest.version;
}

/** The eight lower-case hex digits of HEAD, or zeros when the tree is not a git checkout. */
export function buildCommit() {
	try {
		const head = execFileSync('git', ['rev-parse', 'HEAD'], {
			cwd: new URL('..', import.meta.url),
			encoding: 'utf8',
			stdio: ['ignore', 'pipe', 'ignore']
		}).trim();
		return /^[0-9a-f]{40,64}$/.test(head) ? head.slice(0, 8) : UNKNOWN_COMMIT;
	} catch {
		return UNKNOWN_COMMIT;
	}
}

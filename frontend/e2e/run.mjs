// Builds the front end and runs the end-to-end tests against that build: the suites named on
// the command line, or every suite. Exits non-zero when the build or any test fails, which is
// what CTest reads.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const frontend = fileURLToPath(new URL('..', import.meta.url));

function run(command, args) {
	const result = spawnSync(command, args, { cwd: frontend, stdio: 'inherit' });
	if (result.error) throw result.error;
	return result.status ?? 1;
}

const built = run('npm', ['run', '--silent', 'build']);
if (built !== 0) process.exit(built);

const named = process.argv.slice(2);
const suites = named.length
	? named
	: readdirSync(new URL('.', import.meta.url))
			.filter((name) => name.endsWith('.e2e.mjs'))
			.sort()
			.map((name) => `e2e/${name}`);
process.exit(run(process.execPath, ['--test', '--test-concurrency=1', ...suites]));

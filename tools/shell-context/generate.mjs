// Build-time generator of the shell context's C++ sources.
//   node generate.mjs assets <site folder> <output.cpp>
//   node generate.mjs config <config.json> <shell-config folder> <output.cpp>
import { writeFileSync } from 'node:fs';
import { assetsSource, readSite } from './assets.mjs';
import { configSource, readConfig } from './config.mjs';

const [mode, ...args] = process.argv.slice(2);
try {
	if (mode === 'assets' && args.length === 2) {
		writeFileSync(args[1], assetsSource(readSite(args[0])));
	} else if (mode === 'config' && args.length === 3) {
		writeFileSync(args[2], configSource(readConfig(args[0]), args[1]));
	} else {
		console.error('usage: generate.mjs assets <site folder> <output.cpp> | config <config.json> <shell-config folder> <output.cpp>');
		process.exit(2);
	}
} catch (error) {
	console.error(`generate.mjs: ${error.message}`);
	process.exit(1);
}

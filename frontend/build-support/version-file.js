// Emits /version.json (the version and build commit) at the site root of the client build.
// The browser's update check reads it from the server to notice a newer front end.

/**
 * @param {{ version: string, commit: string }} identity
 * @returns {import('vite').Plugin}
 */
export function versionFile(identity) {
	let clientBuild = false;
	return {
		name: 'quelt-version-file',
		apply: 'build',
		configResolved(config) {
			clientBuild = !config.build.ssr;
		},
		generateBundle() {
			if (!clientBuild) return;
			this.emitFile({
				type: 'asset',
				fileName: 'version.json',
				source: JSON.stringify({ version: identity.version, commit: identity.commit }) + '\n'
			});
		}
	};
}

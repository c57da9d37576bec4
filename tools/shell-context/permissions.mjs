// Resolves a window's capability against the permission manifests into the plugin commands
// it may call. A manifest names a namespace's commands and its default set; each command has
// an allow and a deny permission ("allow-restart", "deny-restart", dashes for underscores).
// Permissions are referenced as "<manifest identifier>:<name>"; a default set may list the
// manifest's own names or other manifests' permissions and sets.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const permissionName = (command) => command.replaceAll('_', '-');

function readJson(file) {
	try {
		return JSON.parse(readFileSync(file, 'utf8'));
	} catch (error) {
		throw new Error(`${file}: ${error.message}`);
	}
}

function checkKeys(where, object, allowed) {
	for (const key of Object.keys(object)) {
		if (!allowed.includes(key)) throw new Error(`${where}: unknown key "${key}"`);
	}
}

/** @returns {Map<string, {plugin: string|null, commands: string[], default: string[]}>} */
export function readManifests(dir) {
	const manifests = new Map();
	for (const name of readdirSync(dir).filter((file) => file.endsWith('.json')).sort()) {
		const file = join(dir, name);
		const manifest = readJson(file);
		checkKeys(file, manifest, ['identifier', 'plugin', 'commands', 'default']);
		if (typeof manifest.identifier !== 'string' || !manifest.identifier) throw new Error(`${file}: no identifier`);
		if (manifests.has(manifest.identifier)) throw new Error(`${file}: "${manifest.identifier}" is defined twice`);
		manifests.set(manifest.identifier, {
			plugin: manifest.plugin ?? null,
			commands: manifest.commands ?? [],
			default: manifest.default ?? []
		});
	}
	return manifests;
}

/**
 * The commands a list of permission references allows, as "plugin:<namespace>|<command>"
 * keys, sorted. Deny permissions win over allow ones.
 */
export function resolvePermissions(manifests, references) {
	const allowed = new Set();
	const denied = new Set();
	const visiting = new Set();

	// "<identifier>" is its default set, "<identifier>:<name>" a permission or set, and inside a
	// manifest a bare name is the manifest's own.
	const split = (reference, from) => {
		if (manifests.has(reference)) return [reference, 'default'];
		const colon = reference.lastIndexOf(':');
		if (colon < 0) return [from, reference];
		return [reference.slice(0, colon), reference.slice(colon + 1)];
	};

	const resolve = (reference, from) => {
		const [owner, name] = split(reference, from);
		const manifest = manifests.get(owner);
		if (!manifest) throw new Error(`unknown permission "${reference}"`);
		const qualified = `${owner}:${name}`;
		if (name === 'default') {
			if (visiting.has(qualified)) throw new Error(`permission set "${qualified}" includes itself`);
			visiting.add(qualified);
			for (const member of manifest.default) resolve(member, owner);
			visiting.delete(qualified);
			return;
		}
		const match = /^(allow|deny)-(.+)$/.exec(name);
		const command = match && manifest.commands.find((candidate) => permissionName(candidate) === match[2]);
		if (!command || manifest.plugin === null) throw new Error(`unknown permission "${qualified}"`);
		(match[1] === 'allow' ? allowed : denied).add(`plugin:${manifest.plugin}|${command}`);
	};

	for (const reference of references) resolve(reference, null);
	return [...allowed].filter((key) => !denied.has(key)).sort();
}

/** A capability file: the windows it is for and the permissions it grants them. */
export function readCapability(file) {
	const capability = readJson(file);
	checkKeys(file, capability, ['identifier', 'description', 'windows', 'permissions']);
	if (!Array.isArray(capability.windows) || capability.windows.length === 0) throw new Error(`${file}: no windows`);
	if (!Array.isArray(capability.permissions)) throw new Error(`${file}: no permissions`);
	return capability;
}

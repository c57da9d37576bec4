// The shell configuration as generated C++: identity, package information, the windows, build
// paths, bundle icons, the updater's settings, the main window's resolved permission set and
// the default window icon's pixels. Unknown keys and malformed values stop the build.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { cppString, GENERATED_NOTE } from './cpp.mjs';
import { decodePng } from './png.mjs';
import { readCapability, readManifests, resolvePermissions } from './permissions.mjs';

const SEMVER = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$/;
const ICON_SIZE = 32;

function fail(message) {
	throw new Error(`shell configuration: ${message}`);
}

function keys(where, object, allowed) {
	if (typeof object !== 'object' || object === null || Array.isArray(object)) fail(`${where} is not an object`);
	for (const key of Object.keys(object)) if (!allowed.includes(key)) fail(`unknown key "${key}" in ${where}`);
	return object;
}

function text(where, value) {
	if (typeof value !== 'string') fail(`${where} is not a text`);
	return value;
}

function size(where, value) {
	if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) fail(`${where} is not a positive number`);
	return value;
}

// A build setting that was not substituted still reads "@NAME@".
function setting(where, value) {
	const unset = /^@([A-Z_]+)@$/.exec(text(where, value));
	if (unset || value === '') fail(`${where} is empty: set the build setting ${unset ? unset[1] : ''}`);
	return value;
}

function readWindow(where, window) {
	keys(where, window, ['label', 'url', 'title', 'width', 'height', 'minWidth', 'minHeight']);
	const out = {
		label: text(`${where}.label`, window.label),
		url: text(`${where}.url`, window.url ?? 'index.html'),
		title: text(`${where}.title`, window.title ?? ''),
		width: size(`${where}.width`, window.width ?? 800),
		height: size(`${where}.height`, window.height ?? 600),
		minWidth: window.minWidth === undefined ? null : size(`${where}.minWidth`, window.minWidth),
		minHeight: window.minHeight === undefined ? null : size(`${where}.minHeight`, window.minHeight)
	};
	if (/^[a-z][a-z0-9+.-]*:/i.test(out.url)) fail(`${where}.url must be a page of the embedded set, not "${out.url}"`);
	if ((out.minWidth ?? 0) > out.width || (out.minHeight ?? 0) > out.height) fail(`${where} is smaller than its minimum`);
	return out;
}

export function readConfig(file) {
	const config = keys(file, JSON.parse(readFileSync(file, 'utf8')), [
		'productName', 'version', 'identifier', 'package', 'build', 'app', 'bundle', 'plugins'
	]);
	const version = text('version', config.version);
	if (!SEMVER.test(version)) fail(`version "${version}" is not a semantic version`);
	const pkg = keys('package', config.package, ['name', 'authors', 'description']);
	const build = keys('build', config.build, ['devUrl', 'frontendDist']);
	try {
		new URL(text('build.devUrl', build.devUrl));
	} catch {
		fail(`build.devUrl "${build.devUrl}" is not a URL`);
	}
	const app = keys('app', config.app, ['bridgeGlobal', 'windows']);
	if (!Array.isArray(app.windows)) fail('app.windows is not a list');
	const windows = app.windows.map((window, n) => readWindow(`app.windows[${n}]`, window));
	if (new Set(windows.map((window) => window.label)).size !== windows.length) fail('two windows share a label');
	const bundle = keys('bundle', config.bundle, ['icons']);
	const plugins = keys('plugins', config.plugins ?? {}, ['updater']);
	const updater = keys('plugins.updater', plugins.updater, ['endpoints', 'pubkey']);
	if (!Array.isArray(updater.endpoints) || updater.endpoints.length === 0) fail('plugins.updater.endpoints is empty');
	return {
		productName: text('productName', config.productName),
		version,
		identifier: text('identifier', config.identifier),
		package: {
			name: text('package.name', pkg.name),
			authors: text('package.authors', pkg.authors ?? ''),
			description: text('package.description', pkg.description ?? '')
		},
		build: { devUrl: build.devUrl, frontendDist: text('build.frontendDist', build.frontendDist) },
		bridgeGlobal: text('app.bridgeGlobal', app.bridgeGlobal),
		windows,
		icons: bundle.icons.map((icon, n) => text(`bundle.icons[${n}]`, icon)),
		updater: {
			endpoints: updater.endpoints.map((url, n) => setting(`plugins.updater.endpoints[${n}]`, url)),
			pubkey: setting('plugins.updater.pubkey', updater.pubkey)
		}
	};
}

// The window icon: the first bundle PNG of 32 x 32 pixels.
function windowIcon(dir, icons) {
	for (const icon of icons.filter((name) => name.endsWith('.png'))) {
		const image = decodePng(readFileSync(join(dir, icon)));
		if (image.width === ICON_SIZE && image.height === ICON_SIZE) return image;
	}
	fail(`no ${ICON_SIZE}x${ICON_SIZE} PNG among the bundle icons`);
}

const list = (values) => `{${values.map(cppString).join(', ')}}`;
const optional = (value) => (value === null ? 'std::nullopt' : String(value));

export function configSource(config, dir) {
	const capability = readCapability(join(dir, 'capabilities', 'main.json'));
	const allowed = resolvePermissions(readManifests(join(dir, 'permissions')), capability.permissions);
	const icon = windowIcon(dir, config.icons);

	let out = GENERATED_NOTE;
	out += '#include "generated_context.hpp"\n\nnamespace quelt::host::generated {\nnamespace {\n\n';
	out += `constexpr std::string_view allowed_commands[] = {\n${allowed.map((key) => `    ${cppString(key)},\n`).join('')}};\n\n`;
	out += `constexpr std::uint8_t icon_rgba[${icon.rgba.length}] = {`;
	out += [...icon.rgba].map((byte, n) => (n % 24 === 0 ? '\n    ' : '') + byte).join(', ');
	out += '};\n\n}  // namespace\n\n';

	out += 'ShellConfig shell_config() {\n  ShellConfig config;\n';
	out += `  config.identity = {${cppString(config.productName)}, ${cppString(config.version)}, ${cppString(config.identifier)}};\n`;
	out += `  config.bridge_global = ${cppString(config.bridgeGlobal)};\n`;
	for (const w of config.windows) {
		out += `  config.windows.push_back({${cppString(w.label)}, ${cppString(w.url)}, ${cppString(w.title)}, ${w.width}, ${w.height}, ${optional(w.minWidth)}, ${optional(w.minHeight)}});\n`;
	}
	out += `  config.build = {${cppString(config.build.devUrl)}, ${cppString(config.build.frontendDist)}};\n`;
	out += `  config.bundle_icons = ${list(config.icons)};\n`;
	out += `  config.updater = {${list(config.updater.endpoints)}, ${cppString(config.updater.pubkey)}};\n`;
	out += '  return config;\n}\n\n';

	out += 'PackageInfo package_info() {\n';
	out += `  return {${cppString(config.package.name)}, ${cppString(config.version)}, ${cppString(config.package.authors)}, ${cppString(config.package.description)}};\n}\n\n`;

	out += 'MainWindowCapability main_window_capability() {\n  MainWindowCapability capability;\n';
	out += `  for (std::string_view key : allowed_commands) capability.allowed.emplace(key, webview_shell::Grant{${list(capability.windows)}});\n`;
	out += '  return capability;\n}\n\n';

	out += `webview_shell::WindowIcon default_window_icon() { return {${icon.width}, ${icon.height}, icon_rgba}; }\n\n`;
	out += '}  // namespace quelt::host::generated\n';
	return out;
}

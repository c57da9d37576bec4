// The generator's readers: permission resolution, the configuration's checks, inline
// scripts, PNG files and C++ literals.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { deflateSync } from 'node:zlib';
import { inlineScripts } from '../assets.mjs';
import { readConfig } from '../config.mjs';
import { cppString } from '../cpp.mjs';
import { decodePng, encodePng } from '../png.mjs';
import { resolvePermissions } from '../permissions.mjs';

const manifests = new Map([
	['core', { plugin: null, commands: [], default: ['core:event:default', 'core:window:default'] }],
	['core:event', { plugin: 'event', commands: ['emit', 'listen'], default: ['allow-emit', 'allow-listen'] }],
	['core:window', { plugin: 'window', commands: ['title', 'set_title'], default: ['allow-title'] }],
	['process', { plugin: 'process', commands: ['exit', 'restart'], default: ['allow-exit', 'allow-restart'] }],
	['loop', { plugin: 'loop', commands: ['go'], default: ['loop:default'] }]
]);

test('permission references resolve to plugin command keys', () => {
	const cases = [
		[['core:default'], ['plugin:event|emit', 'plugin:event|listen', 'plugin:window|title']],
		[['core'], ['plugin:event|emit', 'plugin:event|listen', 'plugin:window|title']],
		[['process:allow-restart'], ['plugin:process|restart']],
		[['core:window:allow-set-title'], ['plugin:window|set_title']],
		[['process:default', 'process:deny-exit'], ['plugin:process|restart']],
		[['core:event:deny-emit', 'core:event:default'], ['plugin:event|listen']],
		[[], []]
	];
	for (const [references, keys] of cases) assert.deepEqual(resolvePermissions(manifests, references), keys, references.join());
});

test('unknown permissions and sets that include themselves stop the build', () => {
	const cases = [
		[['process:allow-kill'], 'unknown permission "process:allow-kill"'],
		[['process:allow-set_title'], 'unknown permission "process:allow-set_title"'],
		[['dialog:default'], 'unknown permission "dialog:default"'],
		[['core:allow-emit'], 'unknown permission "core:allow-emit"'],
		[['loop:default'], 'permission set "loop:default" includes itself']
	];
	for (const [references, message] of cases) {
		assert.throws(() => resolvePermissions(manifests, references), { message }, references.join());
	}
});

const goodConfig = {
	productName: 'Quelt',
	version: '0.2.0',
	identifier: 'app.quelt.client',
	package: { name: 'quelt-desktop', authors: '', description: 'x' },
	build: { devUrl: 'http://localhost:5173/', frontendDist: '../frontend/build' },
	app: { bridgeGlobal: '__SHELL__', windows: [{ label: 'main', width: 800, height: 600, minWidth: 300 }] },
	bundle: { icons: [] },
	plugins: { updater: { endpoints: ['https://u.example/latest.json'], pubkey: 'a2V5' } }
};

function configWith(change) {
	const config = structuredClone(goodConfig);
	change(config);
	const file = join(mkdtempSync(join(tmpdir(), 'shell-config-')), 'config.json');
	writeFileSync(file, JSON.stringify(config));
	return file;
}

test('the configuration reads with the format defaults', () => {
	const config = readConfig(configWith(() => {}));
	assert.deepEqual(config.windows, [
		{ label: 'main', url: 'index.html', title: '', width: 800, height: 600, minWidth: 300, minHeight: null }
	]);
	assert.deepEqual(config.updater, { endpoints: ['https://u.example/latest.json'], pubkey: 'a2V5' });
});

test('a malformed configuration stops the build with what is wrong', () => {
	const cases = [
		[(c) => (c.colour = 'red'), 'unknown key "colour" in'],
		[(c) => (c.app.windows[0].fullscreen = true), 'unknown key "fullscreen" in app.windows[0]'],
		[(c) => (c.version = '0.2'), 'version "0.2" is not a semantic version'],
		[(c) => (c.build.devUrl = 'localhost'), 'build.devUrl "localhost" is not a URL'],
		[(c) => (c.app.windows[0].url = 'https://example.org/'), 'must be a page of the embedded set'],
		[(c) => (c.app.windows[0].width = 0), 'app.windows[0].width is not a positive number'],
		[(c) => (c.app.windows[0].minWidth = 900), 'app.windows[0] is smaller than its minimum'],
		[(c) => c.app.windows.push({ label: 'main' }), 'two windows share a label'],
		[(c) => (c.plugins.updater.pubkey = '@QUELT_UPDATER_PUBKEY@'), 'set the build setting QUELT_UPDATER_PUBKEY'],
		[(c) => (c.plugins.updater.endpoints = []), 'plugins.updater.endpoints is empty']
	];
	for (const [change, message] of cases) {
		assert.throws(() => readConfig(configWith(change)), (error) => error.message.includes(message), message);
	}
});

test('inline scripts are the script elements without a source', () => {
	const page = `<script>a()</script><script type="module" src="/x.js"></script>
<SCRIPT nonce="n">b()</SCRIPT ><script src=/y.js></script><script>

</script>`;
	assert.deepEqual(inlineScripts(page), ['a()', 'b()', '\n\n']);
});

// A PNG whose lines use the five filters in turn, built by hand (the reader skips CRCs).
function filteredPng(width, height, rgba) {
	const stride = width * 4;
	const at = (y, x) => (x < 0 || y < 0 ? 0 : rgba[y * stride + x]);
	const paeth = (a, b, c) => {
		const p = a + b - c;
		const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
		return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
	};
	const raw = [];
	for (let y = 0; y < height; y++) {
		const filter = y % 5;
		raw.push(filter);
		for (let x = 0; x < stride; x++) {
			const [left, up, upLeft] = [at(y, x - 4), at(y - 1, x), at(y - 1, x - 4)];
			const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
			raw.push((at(y, x) - predictor) & 0xff);
		}
	}
	const chunk = (type, data) => {
		const head = Buffer.alloc(8);
		head.writeUInt32BE(data.length, 0);
		head.write(type, 4, 'latin1');
		return Buffer.concat([head, data, Buffer.alloc(4)]);
	};
	const header = Buffer.alloc(13);
	header.writeUInt32BE(width, 0);
	header.writeUInt32BE(height, 4);
	header.set([8, 6, 0, 0, 0], 8);
	return Buffer.concat([
		Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
		chunk('IHDR', header),
		chunk('IDAT', deflateSync(Buffer.from(raw))),
		chunk('IEND', Buffer.alloc(0))
	]);
}

test('PNG files read back as written, whatever filter each line uses', () => {
	const rgba = Uint8Array.from({ length: 7 * 10 * 4 }, (_, n) => (n * 37 + (n >> 5) * 11) & 0xff);
	for (const file of [encodePng(7, 10, rgba), filteredPng(7, 10, rgba)]) {
		const image = decodePng(file);
		assert.equal(image.width, 7);
		assert.equal(image.height, 10);
		assert.deepEqual([...image.rgba], [...rgba]);
	}
	assert.throws(() => decodePng(Buffer.from('GIF89a')), { message: 'not a PNG file' });
});

test('C++ literals escape every byte that is not plain printable text', () => {
	assert.equal(cppString(Buffer.from([0x41, 0x00, 0x31, 0x22, 0x5c, 0x3f, 0xff, 0x0a])), '"A\\0001\\"\\\\\\077\\377\\012"');
	assert.equal(cppString('Привет').length, 2 + 12 * 4);
});

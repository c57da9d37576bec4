// The embedded asset table: every file of a site folder by its absolute path, sorted by
// bytes, with its MIME type, Brotli-compressed, plus the content-security-policy hashes of
// its scripts (each script file, and the inline scripts of each page).
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { cppString, cppView, GENERATED_NOTE } from './cpp.mjs';

const MIME_TYPES = {
	html: 'text/html',
	js: 'text/javascript',
	mjs: 'text/javascript',
	css: 'text/css',
	json: 'application/json',
	webmanifest: 'application/manifest+json',
	wasm: 'application/wasm',
	svg: 'image/svg+xml',
	png: 'image/png',
	jpg: 'image/jpeg',
	webp: 'image/webp',
	ico: 'image/x-icon',
	woff2: 'font/woff2',
	txt: 'text/plain'
};

export function mimeType(path) {
	const name = path.slice(path.lastIndexOf('/') + 1);
	const dot = name.lastIndexOf('.');
	if (dot <= 0) return 'application/octet-stream';
	return MIME_TYPES[name.slice(dot + 1).toLowerCase()] ?? 'application/octet-stream';
}

export function cspHash(bytes) {
	return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

const isScript = (path) => /\.m?js$/i.test(path);

/** The text of each inline script of a page (a script element without a src attribute). */
export function inlineScripts(html) {
	const scripts = [];
	for (const [, attributes, body] of html.matchAll(/<script(\s[^>]*)?>([\s\S]*?)<\/script\s*>/gi)) {
		if (!/\ssrc\s*=/i.test(attributes ?? '')) scripts.push(body);
	}
	return scripts;
}

function siteFiles(root) {
	const files = [];
	const walk = (dir) => {
		for (const entry of readdirSync(dir, { withFileTypes: true })) {
			const full = join(dir, entry.name);
			if (entry.isDirectory()) walk(full);
			else if (entry.isFile()) files.push('/' + relative(root, full).split(sep).join('/'));
		}
	};
	walk(root);
	// Byte order, as the lookup's binary search compares.
	return files.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
}

function compress(bytes, mime) {
	const text = mime.startsWith('text/') || mime.endsWith('json') || mime === 'image/svg+xml';
	return brotliCompressSync(bytes, {
		params: {
			[constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
			[constants.BROTLI_PARAM_MODE]: text ? constants.BROTLI_MODE_TEXT : constants.BROTLI_MODE_GENERIC,
			[constants.BROTLI_PARAM_SIZE_HINT]: bytes.length
		}
	});
}

export function readSite(root) {
	const files = siteFiles(root).map((path) => {
		const bytes = readFileSync(join(root, path.slice(1)));
		const mime = mimeType(path);
		return { path, mime, size: bytes.length, brotli: compress(bytes, mime), bytes };
	});
	if (files.length === 0) throw new Error(`${root} holds no files`);
	return {
		files,
		scriptHashes: files.filter((file) => isScript(file.path)).map((file) => cspHash(file.bytes)),
		pageHashes: files
			.filter((file) => file.mime === 'text/html')
			.map((file) => ({ path: file.path, hashes: inlineScripts(file.bytes.toString('utf8')).map(cspHash) }))
			.filter((page) => page.hashes.length > 0)
	};
}

const span = (name, count) => (count ? name : '{}');

export function assetsSource(site) {
	let out = GENERATED_NOTE;
	out += '#include <quelt/host/frontend_assets.hpp>\n\nnamespace quelt::host {\nnamespace {\n\n';
	site.files.forEach((file, n) => {
		out += `// ${file.path}: ${file.size} bytes, ${file.brotli.length} compressed\n`;
		out += `constexpr char file_${n}[] = ${cppString(file.brotli)};\n`;
	});
	out += '\nconstexpr EmbeddedFile files[] = {\n';
	site.files.forEach((file, n) => {
		out += `    {${cppView(file.path)}, ${cppView(file.mime)}, ${file.size}, {file_${n}, ${file.brotli.length}}},\n`;
	});
	out += '};\n\n';
	if (site.scriptHashes.length) {
		out += 'constexpr std::string_view script_hashes[] = {\n';
		for (const hash of site.scriptHashes) out += `    ${cppView(hash)},\n`;
		out += '};\n\n';
	}
	site.pageHashes.forEach((page, n) => {
		out += `constexpr std::string_view page_${n}_hashes[] = {${page.hashes.map(cppView).join(', ')}};\n`;
	});
	if (site.pageHashes.length) {
		out += '\nconstexpr PageScriptHashes page_hashes[] = {\n';
		site.pageHashes.forEach((page, n) => (out += `    {${cppView(page.path)}, page_${n}_hashes},\n`));
		out += '};\n';
	}
	out += '\n}  // namespace\n\nFrontendAssets embedded_frontend_assets() {\n';
	out += `  return {files, ${span('script_hashes', site.scriptHashes.length)}, ${span('page_hashes', site.pageHashes.length)}};\n`;
	out += '}\n\n}  // namespace quelt::host\n';
	return out;
}

// Draws the product icon (a rounded accent square with a white ring and tail, the "Q" of the
// start screen) and writes shell-config/icons/. Run by hand when the icon changes; the files
// are committed.
//   node tools/shell-context/make-icons.mjs shell-config/icons
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { encodePng } from './png.mjs';

const ACCENT = [0x35, 0x7a, 0xe8];
const SAMPLES = 4; // per axis, for smooth edges

function coverage(size, px, py, inside) {
	let hits = 0;
	for (let sy = 0; sy < SAMPLES; sy++) {
		for (let sx = 0; sx < SAMPLES; sx++) {
			const x = (px + (sx + 0.5) / SAMPLES) / size;
			const y = (py + (sy + 0.5) / SAMPLES) / size;
			if (inside(x, y)) hits++;
		}
	}
	return hits / (SAMPLES * SAMPLES);
}

function inRoundedSquare(x, y) {
	const r = 0.22;
	const dx = Math.max(Math.abs(x - 0.5) - (0.5 - r), 0);
	const dy = Math.max(Math.abs(y - 0.5) - (0.5 - r), 0);
	return dx * dx + dy * dy <= r * r;
}

function inQ(x, y) {
	const d = Math.hypot(x - 0.5, y - 0.47);
	const ring = d >= 0.17 && d <= 0.27;
	// The tail: a thick stroke from the ring's lower right outwards.
	const t = ((x - 0.56) + (y - 0.56)) / 2;
	const across = Math.abs((x - 0.56) - (y - 0.56)) / Math.SQRT2;
	const tail = t >= 0 && t <= 0.16 && across <= 0.05;
	return ring || tail;
}

function draw(size) {
	const rgba = new Uint8Array(size * size * 4);
	for (let py = 0; py < size; py++) {
		for (let px = 0; px < size; px++) {
			const square = coverage(size, px, py, inRoundedSquare);
			const mark = coverage(size, px, py, (x, y) => inRoundedSquare(x, y) && inQ(x, y));
			const i = (py * size + px) * 4;
			for (let c = 0; c < 3; c++) {
				const colour = square > 0 ? (ACCENT[c] * (square - mark) + 255 * mark) / square : 0;
				rgba[i + c] = Math.round(colour);
			}
			rgba[i + 3] = Math.round(square * 255);
		}
	}
	return encodePng(size, size, rgba);
}

// An ICO file whose images are PNG files.
function ico(images) {
	const head = Buffer.alloc(6 + 16 * images.length);
	head.writeUInt16LE(1, 2);
	head.writeUInt16LE(images.length, 4);
	let offset = head.length;
	images.forEach(({ size, png }, n) => {
		const entry = 6 + 16 * n;
		head[entry] = size >= 256 ? 0 : size;
		head[entry + 1] = size >= 256 ? 0 : size;
		head.writeUInt16LE(1, entry + 4);
		head.writeUInt16LE(32, entry + 6);
		head.writeUInt32LE(png.length, entry + 8);
		head.writeUInt32LE(offset, entry + 12);
		offset += png.length;
	});
	return Buffer.concat([head, ...images.map(({ png }) => png)]);
}

// An ICNS file with PNG entries (ic07: 128, ic08: 256).
function icns(entries) {
	const parts = entries.map(({ type, png }) => {
		const head = Buffer.alloc(8);
		head.write(type, 0, 'latin1');
		head.writeUInt32BE(png.length + 8, 4);
		return Buffer.concat([head, png]);
	});
	const head = Buffer.alloc(8);
	head.write('icns', 0, 'latin1');
	head.writeUInt32BE(8 + parts.reduce((sum, part) => sum + part.length, 0), 4);
	return Buffer.concat([head, ...parts]);
}

const out = process.argv[2];
if (!out) {
	console.error('usage: make-icons.mjs <icons folder>');
	process.exit(2);
}
mkdirSync(out, { recursive: true });
const png = Object.fromEntries([16, 32, 48, 128, 256, 512].map((size) => [size, draw(size)]));
writeFileSync(join(out, '32x32.png'), png[32]);
writeFileSync(join(out, '128x128.png'), png[128]);
writeFileSync(join(out, '128x128@2x.png'), png[256]);
writeFileSync(join(out, 'icon.png'), png[512]);
writeFileSync(join(out, 'icon.ico'), ico([16, 32, 48, 256].map((size) => ({ size, png: png[size] }))));
writeFileSync(join(out, 'icon.icns'), icns([{ type: 'ic07', png: png[128] }, { type: 'ic08', png: png[256] }]));

import { describe, expect, it, vi } from 'vitest';
import { compressImage, jpegName, scaledSize } from './compressImage';

describe('scaledSize', () => {
	it.each([
		[4000, 3000, 2560, 1920],
		[3000, 4000, 1920, 2560],
		[2560, 100, 2560, 100],
		[800, 600, 800, 600],
		[10000, 1, 2560, 1],
		[5120, 5120, 2560, 2560]
	])('%i × %i is encoded at %i × %i', (w, h, ew, eh) => {
		expect(scaledSize(w, h)).toEqual([ew, eh]);
	});
});

describe('jpegName', () => {
	it.each([
		['photo.png', 'photo.jpg'],
		['holiday.2024.HEIC', 'holiday.2024.jpg'],
		['photo', 'photo.jpg'],
		['.png', '.jpg'],
		['shot.', 'shot.jpg'],
		['dir.d/picture', 'dir.d/picture.jpg'],
		['a.b\\c', 'a.b\\c.jpg']
	])('%s → %s', (name, expected) => {
		expect(jpegName(name)).toBe(expected);
	});
});

describe('compressImage', () => {
	function fakeCanvas({ context = true, blob = true } = {}) {
		const drawn: unknown[][] = [];
		const encoded: unknown[] = [];
		vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
			() => (context ? { drawImage: (...args: unknown[]) => drawn.push(args) } : null) as never
		);
		vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation(function (this: HTMLCanvasElement, done, type, quality) {
			encoded.push([type, quality, this.width, this.height]);
			done(blob ? new Blob(['jpeg'], { type: 'image/jpeg' }) : null);
		});
		return { drawn, encoded };
	}

	function fakeBitmap(width: number, height: number) {
		const bitmap = { width, height, close: vi.fn() };
		const decode = vi.fn(async () => bitmap);
		vi.stubGlobal('createImageBitmap', decode);
		return { bitmap, decode };
	}

	it('sends a 4000 × 3000 photo as a 2560 × 1920 JPEG named .jpg, upright', async () => {
		const { bitmap, decode } = fakeBitmap(4000, 3000);
		const { drawn, encoded } = fakeCanvas();
		const source = new File(['png'], 'IMG_1.png', { type: 'image/png' });
		const result = await compressImage(source);
		expect([result.width, result.height, result.file.name, result.file.type]).toEqual([2560, 1920, 'IMG_1.jpg', 'image/jpeg']);
		expect(decode).toHaveBeenCalledWith(source, { imageOrientation: 'from-image' });
		expect(drawn).toEqual([[bitmap, 0, 0, 2560, 1920]]);
		expect(encoded).toEqual([['image/jpeg', 0.82, 2560, 1920]]);
		expect(bitmap.close).toHaveBeenCalledOnce();
	});

	it.each([
		[{ context: false }, 'canvas 2d context unavailable'],
		[{ blob: false }, 'canvas produced no blob']
	])('fails plainly (%o) and still releases the bitmap', async (canvas, message) => {
		const { bitmap } = fakeBitmap(100, 100);
		fakeCanvas(canvas);
		await expect(compressImage(new File(['x'], 'a.png', { type: 'image/png' }))).rejects.toThrow(message);
		expect(bitmap.close).toHaveBeenCalledOnce();
	});
});

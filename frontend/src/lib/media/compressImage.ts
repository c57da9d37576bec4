// Photos are re-encoded before upload: at most 2560 px on the longer side, upright as the
// camera meant them, as JPEG.

export interface CompressedImage {
	file: File;
	width: number;
	height: number;
}

const MAX_SIDE = 2560;
const QUALITY = 0.82;

/** The encoded size: scaled down to fit, never up, each side at least 1 px. */
export function scaledSize(width: number, height: number): [number, number] {
	const scale = Math.min(1, MAX_SIDE / Math.max(width, height));
	return [Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale))];
}

/** The name with its last extension replaced by ".jpg". */
export function jpegName(name: string): string {
	const dot = name.lastIndexOf('.');
	const stem = dot >= 0 && !/[./\\]/.test(name.slice(dot + 1)) ? name.slice(0, dot) : name;
	return `${stem}.jpg`;
}

function encode(canvas: HTMLCanvasElement): Promise<Blob | null> {
	return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', QUALITY));
}

export async function compressImage(file: File): Promise<CompressedImage> {
	const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
	try {
		const [width, height] = scaledSize(bitmap.width, bitmap.height);
		const canvas = document.createElement('canvas');
		canvas.width = width;
		canvas.height = height;
		const context = canvas.getContext('2d');
		if (!context) throw new Error('canvas 2d context unavailable');
		context.drawImage(bitmap, 0, 0, width, height);
		const blob = await encode(canvas);
		if (!blob) throw new Error('canvas produced no blob');
		return { file: new File([blob], jpegName(file.name), { type: 'image/jpeg' }), width, height };
	} finally {
		bitmap.close();
	}
}

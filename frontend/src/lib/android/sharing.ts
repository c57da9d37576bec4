// Content shared into the app from another Android application, as the sharing bridge hands it
// over. The files stay in the host's staging folder and are read from there by path.
import { sharingBridge } from './bridges';

export interface SharedFile {
	name: string;
	size: number;
	mime: string;
	path: string;
}

export interface SharedPayload {
	files: SharedFile[];
	text: string;
}

function sharedFile(value: unknown): SharedFile | null {
	if (typeof value !== 'object' || value === null) return null;
	const { name, size, mime, path } = value as Record<string, unknown>;
	// Without a path or a size the bytes could not be read back, so the entry is dropped.
	if (typeof name !== 'string' || typeof path !== 'string' || path === '') return null;
	if (typeof size !== 'number' || !Number.isSafeInteger(size) || size < 0) return null;
	return { name, size, mime: typeof mime === 'string' ? mime : '', path };
}

/** The waiting share, or null when there is none or it holds neither files nor text. */
export function takeSharedPayload(): SharedPayload | null {
	let text: string | null | undefined;
	try {
		text = sharingBridge()?.take();
	} catch (error) {
		console.warn('share: reading the share failed', error);
		return null;
	}
	if (!text) return null;
	let data: unknown;
	try {
		data = JSON.parse(text);
	} catch {
		return null;
	}
	if (typeof data !== 'object' || data === null) return null;
	const fields = data as Record<string, unknown>;
	const files = Array.isArray(fields.files)
		? fields.files.map(sharedFile).filter((file): file is SharedFile => file !== null)
		: [];
	const shared = typeof fields.text === 'string' ? fields.text : '';
	return files.length > 0 || shared.trim() !== '' ? { files, text: shared } : null;
}

// How the views sort a message's attachments: by kind and by processing status.
import type { Attachment } from '../realtime/snapshot';

export type { Attachment };

export type ViewerKind = 'photo' | 'video' | 'animation';

const unusable = (a: Attachment) => a.status === 'failed' || a.status === 'infected';

/** How the full-screen viewer shows it, or null when it does not. */
export function viewerKind(a: Attachment): ViewerKind | null {
	if (unusable(a)) return null;
	return a.kind === 'photo' || a.kind === 'video' || a.kind === 'animation' ? a.kind : null;
}

export interface AttachmentGroups {
	stickers: Attachment[];
	voices: Attachment[];
	media: Attachment[];
	files: Attachment[];
}

/** The four groups in the order they are shown; a voice note that cannot be played is left out. */
export function groupAttachments(attachments: Attachment[]): AttachmentGroups {
	const groups: AttachmentGroups = { stickers: [], voices: [], media: [], files: [] };
	for (const a of attachments) {
		if (a.kind === 'sticker') groups.stickers.push(a);
		else if (a.kind === 'voice') {
			if (!unusable(a)) groups.voices.push(a);
		} else if (viewerKind(a) !== null) groups.media.push(a);
		else groups.files.push(a);
	}
	return groups;
}

/** The status word of a file card ("" for none). */
export function fileStatusText(status: string): string {
	if (status === 'scanning') return '· проверяется';
	if (status === 'processing') return '· обрабатывается';
	if (status === 'failed') return '· не удалось обработать';
	return '';
}

export function canDownload(status: string): boolean {
	return status === 'ready' || status === 'scanning' || status === 'processing';
}

// Characters that change the direction of the text around them (embeddings, overrides,
// isolates and marks): inside a file's extension they would let it read as another one.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/**
 * A file name cut for its card: the part before the last "." and the extension from there on,
 * with direction controls left out of the extension, so that the card shows the extension the
 * name really ends in ("invoice\u202efdp.exe" ends in ".exe" however its start reads). A name
 * without a "." past its first character has no extension.
 */
export function fileNameParts(name: string): { stem: string; extension: string } {
	const dot = name.lastIndexOf('.');
	if (dot <= 0 || dot === name.length - 1) return { stem: name, extension: '' };
	return { stem: name.slice(0, dot), extension: name.slice(dot).replace(BIDI_CONTROLS, '') };
}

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

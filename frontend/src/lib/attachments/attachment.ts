// A message's attachment as the engine publishes it, as far as the views read it.

export interface Attachment {
	id: string;
	/** "photo", "video", "animation", "sticker", "voice", "file" or another text. */
	kind: string;
	/** "scanning", "processing", "ready", "failed", "infected" or another text. */
	status: string;
	filename: string;
	size: number;
	/** Only whether it is present matters. */
	thumb?: unknown;
	/** Levels 0–255. */
	waveform?: number[] | null;
	duration_ms?: number | null;
}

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

// Files attached to the message being composed: each uploads at once and keeps its own entry up
// to date, in the list of the channel where it was attached, whichever channel is open by then.
import { errorText } from '../shell/bridge';
import { compressImage } from '../media/compressImage';
import type { FileSource } from '../media/fileSource';
import { isCompressible, type UploadKind } from '../media/kinds';
import { UploadCancelled, uploadFile } from '../media/uploads';

export interface PendingAttachment {
	id: string;
	file: FileSource;
	status: 'uploading' | 'done' | 'error';
	sentBytes: number;
	totalBytes: number;
	controller: AbortController;
	attachmentId?: string;
	error?: string;
}

/** A reactive entry: changes to it show in whichever list holds it. */
export function newPending(file: FileSource): PendingAttachment {
	const entry = $state<PendingAttachment>({
		id: crypto.randomUUID(),
		file,
		status: 'uploading',
		sentBytes: 0,
		totalBytes: file.size,
		controller: new AbortController()
	});
	return entry;
}

/** Re-encodes a photo first; a picture that cannot be re-encoded goes as the plain file it is. */
async function prepared(file: FileSource, kind: UploadKind): Promise<{ file: FileSource; kind: UploadKind }> {
	if (kind !== 'photo' || !(file instanceof File) || !isCompressible(file)) return { file, kind };
	try {
		return { file: (await compressImage(file)).file, kind };
	} catch (reason) {
		console.warn('compressing the image failed, sending the original', reason);
		return { file, kind: 'file' };
	}
}

/** Runs the entry's upload to its end; never rejects. */
export async function runUpload(entry: PendingAttachment, token: string, channelId: string, kind: UploadKind): Promise<void> {
	const upload = await prepared(entry.file, kind);
	try {
		const result = await uploadFile(token, upload.file, {
			channelId,
			kind: upload.kind,
			signal: entry.controller.signal,
			onProgress: ({ sentBytes, totalBytes }) => {
				entry.sentBytes = sentBytes;
				entry.totalBytes = totalBytes;
			}
		});
		entry.attachmentId = result.attachmentId;
		entry.status = 'done';
	} catch (reason) {
		// A cancelled upload's chip is gone already.
		if (reason instanceof UploadCancelled) return;
		entry.error = errorText(reason).replace(/^Error: /, '');
		entry.status = 'error';
	}
}

export type SendStep = { kind: 'queue' } | { kind: 'nothing' } | { kind: 'send'; body: string; ids: string[] };

/** What pressing send does with this text and these attachments. */
export function sendStep(text: string, attachments: PendingAttachment[]): SendStep {
	if (attachments.some((entry) => entry.status === 'uploading')) return { kind: 'queue' };
	const body = text.trim();
	const ids = attachments.flatMap((entry) => (entry.status === 'done' && entry.attachmentId ? [entry.attachmentId] : []));
	if (body === '' && ids.length === 0) return { kind: 'nothing' };
	return { kind: 'send', body, ids };
}

/** A queued send once nothing uploads any more: it goes out unless an upload failed. */
export function queuedOutcome(attachments: PendingAttachment[]): 'wait' | 'send' | 'drop' {
	if (attachments.some((entry) => entry.status === 'uploading')) return 'wait';
	return attachments.some((entry) => entry.status === 'error') ? 'drop' : 'send';
}

export function progressPercent(entry: PendingAttachment): number {
	return Math.round((entry.sentBytes / Math.max(1, entry.totalBytes)) * 100);
}

// Saving an attachment: the host's save command in a shell, a plain download link in a browser.
import { getAttachmentLink } from '../api/uploads';
import { copyStagedFile } from '../android/saver';
import { usesNativeRest } from '../http/transport';
import { invoke } from '../shell/bridge';

interface DownloadResult {
	saved: boolean;
	staged_path: string | null;
	target_uri: string | null;
}

export async function downloadAttachment(token: string, attachmentId: string, filename: string): Promise<void> {
	const { url } = await getAttachmentLink(token, attachmentId);
	if (!usesNativeRest()) {
		const link = document.createElement('a');
		link.href = url;
		link.download = filename;
		link.rel = 'noopener';
		document.body.append(link);
		link.click();
		link.remove();
		return;
	}
	const result = await invoke<DownloadResult | null>('download_attachment', { path: url, suggestedName: filename });
	// On Android the host stages the file when it cannot write to the chosen place itself.
	if (!result?.staged_path || !result.target_uri) return;
	const outcome = copyStagedFile(result.staged_path, result.target_uri);
	if (outcome === 'unavailable') throw new Error('этой сборке нечем сохранить файл');
	if (outcome === 'failed') throw new Error('не удалось записать файл туда, куда вы указали');
}

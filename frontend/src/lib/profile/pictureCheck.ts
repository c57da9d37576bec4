// What a chosen profile picture must be before it is uploaded.

export const PICTURE_TYPES = 'image/png,image/jpeg';

const MAX_PICTURE_BYTES = 5 * 1024 * 1024;

/** The refusal to show for a picture the server is not sent, or null when it may be uploaded. */
export function pictureRefusal(file: { type: string; size: number }): string | null {
	if (file.type !== 'image/png' && file.type !== 'image/jpeg') return 'Только PNG или JPG';
	if (file.size > MAX_PICTURE_BYTES) return 'Файл больше 5 МБ';
	return null;
}

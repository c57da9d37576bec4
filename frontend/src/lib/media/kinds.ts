// What the composer makes of a picked file: the attachment kind it is sent as, and whether it
// is re-encoded first.

export type UploadKind = 'photo' | 'video' | 'animation' | 'voice' | 'file';

export function attachmentKind(file: { type: string }): UploadKind {
	const type = file.type;
	if (type === 'image/gif') return 'animation';
	if (type === 'image/svg+xml') return 'file';
	if (type.startsWith('image/')) return 'photo';
	if (type.startsWith('video/')) return 'video';
	return 'file';
}

export function isMediaFile(file: { type: string }): boolean {
	return attachmentKind(file) !== 'file';
}

/** Pictures that survive a JPEG re-encode: not vector drawings, not animations. */
export function isCompressible(file: { type: string }): boolean {
	return file.type.startsWith('image/') && file.type !== 'image/svg+xml' && file.type !== 'image/gif';
}

// Chunked uploads and attachment links. Their refusals are `HttpError`s: the callers retry,
// and the status and Retry-After tell them how.
import { authedFetch } from '../session/authedFetch';
import { okCheck, requireOk } from '../http/replies';
import { pathSegment } from './pathSegment';
import type { AttachmentLink, UploadDone, UploadStart } from './records';
import { authedBytes, authedRequest } from './requests';

export interface UploadRequest {
	filename: string;
	size: number;
	mime: string;
	/** 64 lower-case hexadecimal digits. */
	sha256: string;
	channel_id: string;
	kind: string;
}

const uploadPath = (uploadId: string) => `/uploads/${pathSegment(uploadId)}`;

export async function createUpload(token: string, upload: UploadRequest): Promise<UploadStart> {
	const { filename, size, mime, sha256, channel_id, kind } = upload;
	const init = authedRequest(token, 'POST', { filename, size, mime, sha256, channel_id, kind });
	return (await requireOk(await authedFetch('/uploads', init))).json();
}

/** Sends chunk `number` (counting from 1). */
export async function putUploadChunk(token: string, uploadId: string, number: number, bytes: Blob | Uint8Array): Promise<void> {
	const init = authedBytes(token, 'PUT', bytes, 'application/octet-stream');
	await requireOk(await authedFetch(`${uploadPath(uploadId)}/chunks/${pathSegment(number)}`, init));
}

export async function completeUpload(token: string, uploadId: string): Promise<UploadDone> {
	return (await requireOk(await authedFetch(`${uploadPath(uploadId)}/complete`, authedRequest(token, 'POST')))).json();
}

/** Drops an upload; one the server no longer knows is as good as dropped. */
export async function cancelUpload(token: string, uploadId: string): Promise<void> {
	return okCheck(await authedFetch(uploadPath(uploadId), authedRequest(token, 'DELETE')), { notFoundIsDone: true });
}

/** A short-lived server path to the attachment's file, or to its thumbnail. */
export async function getAttachmentLink(token: string, attachmentId: string, variant?: 'thumb'): Promise<AttachmentLink> {
	const path = `/attachments/${pathSegment(attachmentId)}/link${variant ? `?variant=${variant}` : ''}`;
	return (await requireOk(await authedFetch(path, authedRequest(token, 'GET')))).json();
}

// Sources of attachments. A browser shows the server's signed links, reused until 30 s before
// they expire; a shell fetches the file once through the REST client and shows an object URL.
// Videos and animations in a shell play from the host's media scheme instead.
import { getAttachmentLink } from '../api/uploads';
import { authedFetch } from '../session/authedFetch';
import { usesNativeRest } from '../http/transport';
import { fileSourceUrl } from '../shell/bridge';
import { ObjectUrlPool } from './objectUrlPool';
import { linkKey, reloadCount } from './reloadLimit';
import { replyObjectUrl } from './replyObjectUrl';

export type LinkVariant = 'thumb';

interface Entry {
	src: Promise<string>;
	/** Milliseconds since the epoch; +∞ while the request runs and for object URLs. */
	goodUntil: number;
}

const EXPIRY_MARGIN_MS = 30_000;

const cache = new Map<string, Entry>();
const objectUrls = new ObjectUrlPool((key) => cache.delete(key));

function goodUntilOf(expiresAt: string): number {
	const time = Date.parse(expiresAt);
	// An unreadable expiry: the next caller asks again.
	return Number.isNaN(time) ? Date.now() : time - EXPIRY_MARGIN_MS;
}

async function request(token: string, attachmentId: string, variant: LinkVariant | undefined, entry: Entry): Promise<string> {
	const link = await getAttachmentLink(token, attachmentId, variant);
	if (!usesNativeRest()) {
		entry.goodUntil = goodUntilOf(link.expires_at);
		return link.url;
	}
	const url = await replyObjectUrl(await authedFetch(link.url), 'attachment');
	const key = linkKey(attachmentId, variant);
	if (cache.get(key) === entry) objectUrls.adopt(key, url);
	else URL.revokeObjectURL(url);
	return url;
}

export function attachmentLink(token: string, attachmentId: string, variant?: LinkVariant): Promise<string> {
	const key = linkKey(attachmentId, variant);
	const cached = cache.get(key);
	if (cached !== undefined && cached.goodUntil > Date.now()) {
		objectUrls.touch(key);
		return cached.src;
	}
	// Cached before the request runs, so that callers meanwhile share it.
	const entry: Entry = { src: Promise.resolve(''), goodUntil: Infinity };
	entry.src = request(token, attachmentId, variant, entry);
	entry.src.catch(() => {
		if (cache.get(key) === entry) cache.delete(key);
	});
	cache.set(key, entry);
	return entry.src;
}

/** `attachmentLink` for a view: asked for again whenever the source's reload counter rises. */
export function mediaLinkFor(token: string, attachmentId: string, variant?: LinkVariant): Promise<string> {
	reloadCount(linkKey(attachmentId, variant));
	return attachmentLink(token, attachmentId, variant);
}

/** Where a video or animation plays from (the full file, byte ranges honoured). */
export function mediaSrc(token: string, attachmentId: string): Promise<string> {
	if (!usesNativeRest()) return attachmentLink(token, attachmentId);
	return Promise.resolve(fileSourceUrl(attachmentId, 'quelt-media'));
}

export function invalidateLink(attachmentId: string, variant?: LinkVariant): void {
	const key = linkKey(attachmentId, variant);
	cache.delete(key);
	objectUrls.forget(key);
}

export function linkIsFresh(attachmentId: string, variant?: LinkVariant): boolean {
	const cached = cache.get(linkKey(attachmentId, variant));
	return cached !== undefined && cached.goodUntil > Date.now();
}

/** A mounted view shows this source until it calls the returned function. */
export function holdLink(attachmentId: string, variant?: LinkVariant): () => void {
	return objectUrls.retain(linkKey(attachmentId, variant));
}

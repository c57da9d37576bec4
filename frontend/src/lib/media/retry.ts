// What a broken picture or player does: reload the same URL while it is still good, else drop
// the link and make every view of it ask again, within the burst limit.
import { invalidateLink, linkIsFresh, type LinkVariant } from './links';
import { allowReload, bumpReload, linkKey } from './reloadLimit';

/** Called from an image's or video's error event. */
export function retryMediaElement(attachmentId: string, variant: LinkVariant | undefined, element: Element): void {
	const key = linkKey(attachmentId, variant);
	if (!allowReload(key, Date.now())) return;
	const src = element.getAttribute('src');
	if (linkIsFresh(attachmentId, variant) && src !== null) {
		element.setAttribute('src', src);
		return;
	}
	invalidateLink(attachmentId, variant);
	bumpReload(key);
}

/** For a player that reloads by itself: true when it may ask for the source again. */
export function retryMediaLink(attachmentId: string, variant?: LinkVariant): boolean {
	if (!allowReload(linkKey(attachmentId, variant), Date.now())) return false;
	if (!linkIsFresh(attachmentId, variant)) invalidateLink(attachmentId, variant);
	return true;
}

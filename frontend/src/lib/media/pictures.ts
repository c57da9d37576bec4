// People's pictures and sticker images, fetched once per page. In a browser an avatar's path is
// itself the image source; a shell fetches it through the REST client into an object URL.
import { avatarPath } from '../api/account';
import { stickerSrc as fetchSticker } from '../api/stickers';
import { authedFetch } from '../session/authedFetch';
import { usesNativeRest } from '../http/transport';
import { cachedUntilFailure, replyObjectUrl } from './replyObjectUrl';

const avatars = new Map<string, Promise<string>>();
const stickers = new Map<string, Promise<string>>();

/** A changed picture has a new version, hence a new path and a new fetch. */
export function avatarSrc(userId: string, version = 0): Promise<string> {
	const path = avatarPath(userId, version);
	if (!usesNativeRest()) return Promise.resolve(path);
	return cachedUntilFailure(avatars, path, async () => replyObjectUrl(await authedFetch(path), 'avatar'));
}

export function stickerSrc(token: string, stickerId: string): Promise<string> {
	return cachedUntilFailure(stickers, stickerId, () => fetchSticker(token, stickerId));
}

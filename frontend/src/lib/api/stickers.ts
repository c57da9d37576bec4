// Sticker packs, the user's favourites and sticker images.
import { authedFetch } from '../session/authedFetch';
import { readJson } from '../http/replies';
import { replyObjectUrl } from '../media/replyObjectUrl';
import { pathSegment } from './pathSegment';
import type { Favorite, StickerPack } from './records';
import { authedRequest } from './requests';

export async function listStickerPacks(token: string, workspaceId: string): Promise<StickerPack[]> {
	return readJson(await authedFetch(`/workspaces/${pathSegment(workspaceId)}/sticker-packs`, authedRequest(token, 'GET')));
}

export async function listFavorites(token: string, kind?: 'sticker'): Promise<Favorite[]> {
	const path = kind ? `/me/favorites?kind=${kind}` : '/me/favorites';
	return readJson(await authedFetch(path, authedRequest(token, 'GET')));
}

export async function addFavoriteSticker(token: string, stickerId: string): Promise<unknown> {
	const init = authedRequest(token, 'POST', { kind: 'sticker', sticker_id: stickerId });
	return readJson(await authedFetch('/me/favorites', init));
}

/** The sticker's image as an object URL, which the caller revokes when done with it. */
export async function stickerSrc(token: string, stickerId: string): Promise<string> {
	const reply = await authedFetch(`/stickers/${pathSegment(stickerId)}/content`, authedRequest(token, 'GET'));
	return replyObjectUrl(reply, 'sticker');
}

// The message search.
import { authedFetch } from '../session/authedFetch';
import { readJson } from '../http/replies';
import type { MessageHit } from './records';
import { authedRequest } from './requests';

export interface SearchOptions {
	channelId?: string;
	beforeSeq?: number;
	limit?: number;
}

export async function searchMessages(token: string, q: string, options: SearchOptions = {}): Promise<MessageHit[]> {
	const query = new URLSearchParams({ q });
	if (options.channelId !== undefined) query.set('channel_id', options.channelId);
	if (options.beforeSeq !== undefined) query.set('before_seq', String(options.beforeSeq));
	if (options.limit !== undefined) query.set('limit', String(options.limit));
	return readJson(await authedFetch(`/search/messages?${query}`, authedRequest(token, 'GET')));
}

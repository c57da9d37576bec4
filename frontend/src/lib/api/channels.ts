// Channels, direct conversations, threads, reactions, pins and the user's channel settings.
import { authedFetch } from '../session/authedFetch';
import { okCheck, readJson } from '../http/replies';
import { pathSegment } from './pathSegment';
import type { Channel, ChannelKind, ChannelLocation, Conversation, Reaction, Thread } from './records';
import { authedRequest } from './requests';

const channelsPath = (workspaceId: string) => `/workspaces/${pathSegment(workspaceId)}/channels`;
const workspaceChannelPath = (workspaceId: string, channelId: string) =>
	`${channelsPath(workspaceId)}/${pathSegment(channelId)}`;
const channelPath = (channelId: string) => `/channels/${pathSegment(channelId)}`;

export async function listChannels(token: string, workspaceId: string): Promise<Channel[]> {
	return readJson(await authedFetch(channelsPath(workspaceId), authedRequest(token, 'GET')));
}

export async function postChannel(token: string, workspaceId: string, name: string, kind: ChannelKind): Promise<Channel> {
	return readJson(await authedFetch(channelsPath(workspaceId), authedRequest(token, 'POST', { name, kind })));
}

export async function addChannelMember(
	token: string,
	workspaceId: string,
	channelId: string,
	userId: string,
	canPost: boolean
): Promise<void> {
	const init = authedRequest(token, 'POST', { user_id: userId, can_post: canPost });
	return okCheck(await authedFetch(`${workspaceChannelPath(workspaceId, channelId)}/members`, init));
}

export async function getChannelLocation(token: string, channelId: string): Promise<ChannelLocation> {
	return readJson(await authedFetch(`${channelPath(channelId)}/locate`, authedRequest(token, 'GET')));
}

export async function listDms(token: string): Promise<Conversation[]> {
	return readJson(await authedFetch('/dms', authedRequest(token, 'GET')));
}

/** Opens (or finds) the conversation with a user; a 404 refusal means no such user. */
export async function postDm(token: string, username: string): Promise<Conversation> {
	return readJson(await authedFetch('/dms', authedRequest(token, 'POST', { username })));
}

export async function listThreads(token: string, workspaceId: string, channelId: string): Promise<Thread[]> {
	return readJson(await authedFetch(`${workspaceChannelPath(workspaceId, channelId)}/threads`, authedRequest(token, 'GET')));
}

export async function postThread(token: string, workspaceId: string, channelId: string, rootMessageId: string): Promise<Thread> {
	const init = authedRequest(token, 'POST', { root_message_id: rootMessageId });
	return readJson(await authedFetch(`${workspaceChannelPath(workspaceId, channelId)}/threads`, init));
}

/** Toggles the user's reaction; the change itself arrives as a realtime frame. */
export async function postReaction(token: string, channelId: string, messageId: string, emoji: string): Promise<unknown> {
	const path = `${channelPath(channelId)}/messages/${pathSegment(messageId)}/reactions`;
	return readJson(await authedFetch(path, authedRequest(token, 'POST', { emoji })));
}

export async function listReactions(token: string, channelId: string): Promise<Reaction[]> {
	return readJson(await authedFetch(`${channelPath(channelId)}/reactions`, authedRequest(token, 'GET')));
}

/** Pins a message in the channel; null unpins. */
export async function setPinnedMessage(token: string, channelId: string, messageId: string | null): Promise<void> {
	const init = authedRequest(token, 'PUT', { message_id: messageId });
	return okCheck(await authedFetch(`${channelPath(channelId)}/pin`, init));
}

export async function setChannelMuted(token: string, channelId: string, muted: boolean): Promise<void> {
	return okCheck(await authedFetch(`${channelPath(channelId)}/settings`, authedRequest(token, 'PUT', { muted })));
}

export async function setChannelPinned(token: string, channelId: string, pinned: boolean): Promise<void> {
	return okCheck(await authedFetch(`${channelPath(channelId)}/settings`, authedRequest(token, 'PUT', { pinned })));
}

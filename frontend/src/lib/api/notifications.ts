// Read positions of others, the notification list and push devices.
import { authedFetch } from '../session/authedFetch';
import { okCheck, readJson } from '../http/replies';
import type { NotificationRecord, ReadState } from './records';
import { authedRequest } from './requests';

/** Which notifications to mark read. */
export type ReadSelection = { ids: string[] } | { channel_id: string } | { all: true };

export async function getReadState(token: string): Promise<ReadState[]> {
	return readJson(await authedFetch('/read-state', authedRequest(token, 'GET')));
}

export async function listNotifications(
	token: string,
	onlyMentions = false
): Promise<{ items: NotificationRecord[]; unread: number }> {
	const path = onlyMentions ? '/notifications?only=mentions' : '/notifications';
	return readJson(await authedFetch(path, authedRequest(token, 'GET')));
}

function selectionBody(selection: ReadSelection): ReadSelection {
	if ('ids' in selection) return { ids: selection.ids };
	if ('channel_id' in selection) return { channel_id: selection.channel_id };
	return { all: true };
}

/** Marks notifications read; resolves to the server's new unread count. */
export async function postNotificationsRead(token: string, selection: ReadSelection): Promise<number> {
	const reply = await authedFetch('/notifications/read', authedRequest(token, 'POST', selectionBody(selection)));
	await okCheck(reply);
	const { unread } = (await reply.json()) as { unread: number };
	return unread;
}

export async function registerPushDevice(token: string, pushToken: string, platform: 'web' | 'fcm'): Promise<void> {
	const init = authedRequest(token, 'POST', { token: pushToken, platform });
	return okCheck(await authedFetch('/notifications/devices', init));
}

export async function unregisterPushDevice(token: string, pushToken: string): Promise<void> {
	return okCheck(await authedFetch('/notifications/devices', authedRequest(token, 'DELETE', { token: pushToken })));
}

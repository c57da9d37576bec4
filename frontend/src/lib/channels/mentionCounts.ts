// The mention counts the channel list shows. The engine's come from the server's channel heads
// at each sync, seconds after a message; the notification frame of a mention comes with the
// message itself, so the mentions not yet read that the notifications name count at once. A
// channel with nothing unread holds no unread mention, whatever either count still says: the
// engine's unread count drops as soon as the channel is read here, and with the heads of a sync
// when it was read elsewhere, while its mention count waits for the next sync and a notification
// for the next load of the inbox.
import type { NotificationItem } from '../realtime/notifications';

const MENTION_KINDS = new Set(['mention', 'role_mention']);

/** Per channel with unread messages, the larger of the engine's count and the unread mention notifications. */
export function mentionCounts(
	engine: Record<string, number>,
	unread: Record<string, number>,
	items: readonly NotificationItem[]
): Record<string, number> {
	const hasUnread = (channelId: string) => (unread[channelId] ?? 0) > 0;
	const noticed = new Map<string, number>();
	for (const item of items) {
		if (item.read_at || !MENTION_KINDS.has(item.kind)) continue;
		noticed.set(item.channel_id, (noticed.get(item.channel_id) ?? 0) + 1);
	}
	const counts: Record<string, number> = {};
	for (const [channelId, count] of Object.entries(engine)) if (hasUnread(channelId)) counts[channelId] = count;
	for (const [channelId, count] of noticed) if (hasUnread(channelId)) counts[channelId] = Math.max(counts[channelId] ?? 0, count);
	return counts;
}

// The mention counts the channel list shows. The engine's come from the server's channel heads
// at each sync, seconds after a message; the notification frame of a mention comes with the
// message itself, so the mentions not yet read that the notifications name count at once.
import type { NotificationItem } from '../realtime/notifications';

const MENTION_KINDS = new Set(['mention', 'role_mention']);

/** Per channel, the larger of the engine's count and the unread mention notifications. */
export function mentionCounts(engine: Record<string, number>, items: readonly NotificationItem[]): Record<string, number> {
	const noticed = new Map<string, number>();
	for (const item of items) {
		if (item.read_at || !MENTION_KINDS.has(item.kind)) continue;
		noticed.set(item.channel_id, (noticed.get(item.channel_id) ?? 0) + 1);
	}
	if (noticed.size === 0) return engine;
	const counts = { ...engine };
	for (const [channelId, count] of noticed) counts[channelId] = Math.max(counts[channelId] ?? 0, count);
	return counts;
}

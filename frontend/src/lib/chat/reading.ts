// Read marking: while the page is visible, what arrives in the open chat is read, its messages
// up to the newest and its notifications.
import { ServerApi } from '../api/serverApi';
import { markRead } from '../engine/client';
import type { Chat } from '../messenger/chats';
import type { Place } from '../messenger/place.svelte';
import { logged } from '../platform/background';
import { markNotificationsRead, setNotificationsUnread, type NotificationItem } from '../realtime/notifications';
import type { EngineSnapshot } from '../realtime/snapshot';
import { highestSeqOf } from '../realtime/snapshotIntake';

export class Reading {
	constructor(
		private readonly place: Place,
		private readonly visible: () => boolean
	) {}

	private visibleChat(): Chat | null {
		return this.visible() ? this.place.current : null;
	}

	/** The open chat's unread notifications are marked read while the page is visible. */
	readNotificationsOfOpenChat(items: readonly NotificationItem[]): void {
		const chat = this.visibleChat();
		if (chat === null || this.place.session === null) return;
		if (!items.some((item) => item.channel_id === chat.id && !item.read_at)) return;
		markNotificationsRead({ channelId: chat.id });
		ServerApi.postNotificationsRead(this.place.token(), { channel_id: chat.id }).then(
			setNotificationsUnread,
			logged('marking notifications read failed')
		);
	}

	/** The open chat's messages are marked read up to its newest while the page is visible. */
	readMessagesOfOpenChat(snapshot: EngineSnapshot): void {
		const chat = this.visibleChat();
		if (chat === null || (snapshot.unread[chat.id] ?? 0) <= 0) return;
		const seq = highestSeqOf(snapshot.messages, chat.id);
		if (seq > 0) markRead(chat.id, seq).catch(logged('marking the channel read failed'));
	}
}

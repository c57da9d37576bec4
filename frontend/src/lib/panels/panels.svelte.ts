// The page operations behind the side panels: the notification inbox and replies in the open
// thread.
import { clearPushNotifications } from '../android/push';
import { ServerApi } from '../api/serverApi';
import { sendMessage } from '../engine/client';
import type { Draft } from '../engine/engineClient';
import type { Navigation } from '../messenger/navigation.svelte';
import type { OverlayStack } from '../messenger/overlayStack.svelte';
import type { Place } from '../messenger/place.svelte';
import type { ThreadOpen } from '../messenger/threadOpen.svelte';
import {
	markNotificationsRead,
	setNotifications,
	setNotificationsUnread,
	type NotificationItem,
	type Notifications
} from '../realtime/notifications';

export type NotificationTab = 'all' | 'mentions';

export class Panels {
	#notificationFilter = $state<NotificationTab>('all');

	constructor(
		private readonly place: Place,
		private readonly navigation: Navigation,
		private readonly overlays: OverlayStack,
		private readonly thread: Pick<ThreadOpen, 'channelId'>
	) {}

	get notificationFilter(): NotificationTab {
		return this.#notificationFilter;
	}

	/** The bell: the inbox opens over the page, and the drawer it was opened from closes. */
	toggleNotifications(): void {
		this.overlays.toggle('notifications');
		if (this.overlays.isOpen('notifications')) this.overlays.close('drawer');
	}

	async openNotification(item: NotificationItem): Promise<void> {
		this.overlays.close('notifications');
		await this.navigation.openDeepLink({
			channelId: item.channel_id,
			messageId: item.message_id,
			notificationId: item.read_at ? null : item.id
		});
	}

	async filterNotifications(filter: NotificationTab): Promise<void> {
		this.#notificationFilter = filter;
		try {
			setNotifications((await ServerApi.listNotifications(this.place.token(), filter === 'mentions')) as Notifications);
		} catch (error) {
			console.error('loading notifications failed', error);
		}
	}

	async markAllNotificationsRead(): Promise<void> {
		markNotificationsRead();
		clearPushNotifications();
		try {
			setNotificationsUnread(await ServerApi.postNotificationsRead(this.place.token(), { all: true }));
		} catch (error) {
			console.error('marking all notifications read failed', error);
		}
	}

	/** A reply in the open thread; replies carry no quote of what they answer. */
	sendThreadReply(body: string, attachmentIds: string[]): void {
		this.sendToThread(attachmentIds.length > 0 ? { body, attachment_ids: attachmentIds } : { body });
	}

	sendThreadSticker(stickerId: string): void {
		this.sendToThread({ body: '', sticker_id: stickerId });
	}

	private sendToThread(draft: Draft): void {
		const thread = this.thread.channelId;
		if (thread !== null) sendMessage(thread, draft).catch((error) => console.error('sending the reply failed', error));
	}
}

// The page operations behind the side panels: the notification inbox and replies in the open
// thread.
import { clearPushNotifications } from '../android/push';
import { ServerApi } from '../api/serverApi';
import { sendMessage } from '../engine/client';
import type { Draft } from '../engine/engineClient';
import type { PageState } from '../messenger/pageState.svelte';
import {
	markNotificationsRead,
	setNotifications,
	setNotificationsUnread,
	type NotificationItem,
	type Notifications
} from '../realtime/notifications';
import { SessionExpired } from '../session/authSession';

export type NotificationTab = 'all' | 'mentions';

export class Panels {
	notificationFilter = $state<NotificationTab>('all');

	constructor(private readonly page: PageState) {}

	private token(): string {
		if (this.page.session === null) throw new SessionExpired();
		return this.page.session.token;
	}

	async openNotification(item: NotificationItem): Promise<void> {
		this.page.open.notifications = false;
		await this.page.openDeepLink({
			channelId: item.channel_id,
			messageId: item.message_id,
			notificationId: item.read_at ? null : item.id
		});
	}

	async filterNotifications(filter: NotificationTab): Promise<void> {
		this.notificationFilter = filter;
		try {
			setNotifications((await ServerApi.listNotifications(this.token(), filter === 'mentions')) as Notifications);
		} catch (error) {
			console.error('loading notifications failed', error);
		}
	}

	async markAllNotificationsRead(): Promise<void> {
		markNotificationsRead();
		clearPushNotifications();
		try {
			setNotificationsUnread(await ServerApi.postNotificationsRead(this.token(), { all: true }));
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
		const thread = this.page.threadChannelId;
		if (thread !== null) sendMessage(thread, draft).catch((error) => console.error('sending the reply failed', error));
	}

}

// The page operations behind the side panels: starting a conversation, the notification inbox
// and the thread list of the open channel.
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
import { mergeThreads } from '../realtime/threads';
import { SessionExpired } from '../session/authSession';
import { errorText } from '../shell/bridge';

export type NotificationTab = 'all' | 'mentions';

export class Panels {
	notificationFilter = $state<NotificationTab>('all');
	// The channel whose thread list was loaded last.
	private threadsLoadedFor: string | null = null;

	constructor(
		private readonly page: PageState,
		private readonly alert: (text: string) => void = (text) => window.alert(text)
	) {}

	private token(): string {
		if (this.page.session === null) throw new SessionExpired();
		return this.page.session.token;
	}

	/** Opens (or finds) the conversation with a user; a new one has the engine reconnected. */
	async startConversation(username: string): Promise<void> {
		try {
			const dm = await ServerApi.postDm(this.token(), username);
			if (!this.page.dms.some((listed) => listed.channel_id === dm.channel_id)) {
				this.page.dms = [...this.page.dms, dm];
				await this.page.connectEngine();
			}
			this.page.view = 'dms';
			this.page.selectDm(dm);
		} catch (error) {
			const text = errorText(error);
			this.alert(/^404: /.test(text) ? `@${username} не найден` : text);
		}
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

	/** The open chat changed: a workspace channel other than the last one gets its thread list. */
	async chatChanged(): Promise<void> {
		const chat = this.page.current;
		if (this.page.view !== 'ws' || chat === null || chat.kind === 'dm' || chat.id === this.threadsLoadedFor) return;
		this.threadsLoadedFor = chat.id;
		try {
			mergeThreads(await ServerApi.listThreads(this.token(), chat.workspace_id, chat.id));
		} catch (error) {
			console.error('loading threads failed', error);
		}
	}
}

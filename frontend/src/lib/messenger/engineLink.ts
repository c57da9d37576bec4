// The page's link to the sync engine: which chats it follows, and the conversations the server
// knows and the page does not yet.
import { ServerApi } from '../api/serverApi';
import { connect, disconnect, subscribe, trackChannels } from '../engine/client';
import { logged } from '../platform/background';
import { registerPush } from '../push/register';
import { setNotifications, type NotificationItem, type Notifications } from '../realtime/notifications';
import { setReadBy } from '../realtime/readBy';
import { getValidToken } from '../session/authSession';
import { dmChannel, engineRecord, userIdOf } from './chats';
import type { Place } from './place.svelte';

export class EngineLink {
	constructor(private readonly place: Place) {}

	/** Reconnects the engine with the open workspace's channels and every conversation. */
	async connect(): Promise<void> {
		await disconnect();
		const place = this.place;
		const list = [...place.channels.map(engineRecord), ...place.dms.map((dm) => engineRecord(dmChannel(dm)))];
		let token: string | null = null;
		try {
			token = await getValidToken();
		} catch {
			token = null;
		}
		const session = place.session;
		if (session === null) return;
		const used = token ?? session.token;
		await connect(used, userIdOf(session), list);
		ServerApi.listNotifications(used).then(
			(reply) => setNotifications(reply as Notifications),
			logged('loading notifications failed')
		);
		ServerApi.getReadState(used).then(setReadBy, logged('loading read state failed'));
		registerPush(used).catch(logged('registering for push failed'));
	}

	/** Fetches the conversations again and has the engine follow the new ones. */
	async reloadDms(): Promise<void> {
		try {
			const known = new Set(this.place.dms.map((dm) => dm.channel_id));
			const dms = await ServerApi.listDms(this.place.token());
			this.place.setDms(dms);
			const added = dms.filter((dm) => !known.has(dm.channel_id));
			if (added.length === 0) return;
			await trackChannels(added.map((dm) => engineRecord(dmChannel(dm))));
			for (const dm of added) subscribe(dm.channel_id);
		} catch (error) {
			console.error('reloading conversations failed', error);
		}
	}

	/** The newest notification changed: a message in a conversation the page does not know yet. */
	newestNotification(item: NotificationItem): void {
		if (item.kind === 'dm' && !this.place.dms.some((dm) => dm.channel_id === item.channel_id)) void this.reloadDms();
	}
}

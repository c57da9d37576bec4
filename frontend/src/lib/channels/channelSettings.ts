// A channel's own settings from the channel list's menu: its notifications muted, and pinned to
// the top. The list changes once the server has the setting.
import type { Channel } from '../api/records';
import { ServerApi } from '../api/serverApi';
import type { Place } from '../messenger/place.svelte';

export class ChannelSettings {
	constructor(private readonly place: Place) {}

	async toggleMute(channel: Channel): Promise<void> {
		const place = this.place;
		if (place.session === null) return;
		const muted = !channel.muted;
		try {
			await ServerApi.setChannelMuted(place.token(), channel.id, muted);
		} catch (error) {
			console.error('changing the channel’s notifications failed', error);
			return;
		}
		place.changeChannel(channel.id, { muted });
		const current = place.current;
		if (current?.id === channel.id) place.setCurrent(place.channels.find((listed) => listed.id === channel.id) ?? current);
	}

	async togglePin(channel: Channel): Promise<void> {
		const place = this.place;
		if (place.session === null) return;
		const pinned = !channel.pinned;
		const pinnedAt = pinned ? new Date().toISOString() : null;
		try {
			await ServerApi.setChannelPinned(place.token(), channel.id, pinned);
		} catch (error) {
			console.error('pinning the channel failed', error);
			return;
		}
		place.changeChannel(channel.id, { pinned, pinned_at: pinnedAt });
	}
}

// The signed-in user's own presence, status and profile, as the account menu changes them, and
// the clock the presence lines are written for.
import type { PresenceMode, Profile } from '../api/records';
import { ServerApi } from '../api/serverApi';
import type { OverlayStack } from '../messenger/overlayStack.svelte';
import type { Place } from '../messenger/place.svelte';

export class AccountState {
	#presenceNow = $state(Date.now());

	constructor(
		private readonly place: Place,
		private readonly overlays: OverlayStack
	) {}

	/** The time the presence lines are written for; the page moves it on every minute. */
	get presenceNow(): number {
		return this.#presenceNow;
	}

	clockTicked(now: number): void {
		this.#presenceNow = now;
	}

	async setPresenceMode(mode: PresenceMode): Promise<void> {
		try {
			this.place.setMe(await ServerApi.updateMe(this.place.token(), { presence_mode: mode }));
		} catch (error) {
			console.error('changing the presence failed', error);
		}
	}

	async clearStatus(): Promise<void> {
		try {
			this.place.setMe(await ServerApi.updateMe(this.place.token(), { clear_status: true }));
		} catch (error) {
			console.error('clearing the status failed', error);
		}
	}

	/** Opens the profile editor, the sessions panel or the about panel from the account menu. */
	openFromMenu(panel: 'profileEditor' | 'sessions' | 'about'): void {
		this.overlays.close('accountMenu');
		this.overlays.open(panel);
	}

	profileSaved(profile: Profile, avatarChanged: boolean): void {
		this.place.profileSaved(profile, avatarChanged);
	}
}

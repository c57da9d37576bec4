// The page's life with a session: following the session module, the resume after a start and
// the load after a sign-in, coming online again, content shared into the app, and signing out.
import { ServerApi } from '../api/serverApi';
import { caughtUp, disconnect, setToken } from '../engine/client';
import { takeSharedPayload, type SharedPayload } from '../android/sharing';
import { prepareTimeFormats } from '../format/time';
import { logged, started } from '../platform/background';
import { unregisterPush } from '../push/register';
import { pageVisible } from '../realtime/visibility';
import {
	onSessionExpired,
	onTokenChanged,
	restoreSession,
	SessionExpired,
	signOut,
	type StoredSession
} from '../session/authSession';
import { errorText, inShell, invoke } from '../shell/bridge';
import type { Drafts } from '../chat/drafts.svelte';
import { userIdOf } from './chats';
import type { EngineLink } from './engineLink';
import type { Navigation } from './navigation.svelte';
import type { OverlayStack } from './overlayStack.svelte';
import type { Place } from './place.svelte';
import { restoredChannel, restorePlace } from './restorePlace';
import { setAsideText } from './storeSetAside';
import { forgetStoredPlace, readStoredPlace } from './storedPlace';

export class PageSession {
	#booting = $state(false);
	#restoreFailed = $state(false);
	// The text of what stopped the last resume or sign-in from loading the messenger, or null.
	#failure = $state<string | null>(null);
	// What the banner says of a damaged store that the last start set aside, or null.
	#setAside = $state<string | null>(null);
	#online = $state(typeof navigator === 'undefined' ? true : navigator.onLine);
	#visible = $state(pageVisible());
	#sharePayload = $state<SharedPayload | null>(null);
	// Set once the view of the waiting share failed to load while it waited.
	#shareWaitedOut = $state(false);

	constructor(
		private readonly place: Place,
		private readonly navigation: Navigation,
		private readonly engine: EngineLink,
		private readonly overlays: OverlayStack,
		private readonly drafts: Drafts,
		private readonly signedOut: () => void
	) {}

	/** The start's loads are running, behind the boot screen. */
	get booting(): boolean {
		return this.#booting;
	}
	get restoreFailed(): boolean {
		return this.#restoreFailed;
	}
	/** The text of what stopped the last resume or sign-in from loading the messenger, or null. */
	get failure(): string | null {
		return this.#failure;
	}
	/** What the banner says of a damaged store that the last start set aside, or null. */
	get setAside(): string | null {
		return this.#setAside;
	}
	get online(): boolean {
		return this.#online;
	}
	get visible(): boolean {
		return this.#visible;
	}
	/** Content shared into the app, waiting for the user to pick a chat for it. */
	get sharePayload(): SharedPayload | null {
		return this.#sharePayload;
	}

	/**
	 * Whether the waiting share's dialog takes the focus when it shows: not once the load of its
	 * view has failed while it waited, since the user may have gone on typing elsewhere by the
	 * time a later try shows it.
	 */
	get shareTakesFocus(): boolean {
		return !this.#shareWaitedOut;
	}

	/**
	 * Follows the session module: each new token goes to the page and the engine, and a session
	 * that ends on its own signs the page out. Returns the function that stops following.
	 */
	followSession(): () => void {
		const stops = [
			onTokenChanged((token) => {
				this.place.tokenRenewed(token);
				setToken(token);
			}),
			onSessionExpired(() => this.sessionEnded())
		];
		return () => stops.forEach((stop) => stop());
	}

	/** Resumes or signs in behind the boot screen; resolves once the messenger is loaded or has failed. */
	async start(entry: 'resume' | 'signin', session: StoredSession): Promise<void> {
		this.#booting = true;
		this.#setAside = null;
		try {
			await (entry === 'resume' ? this.resume(session) : this.completeSignIn(session));
		} finally {
			this.#booting = false;
		}
	}

	/** Restores the stored session (the one the start restored, or the stored one now) and the last place. */
	async resume(restored: StoredSession | null = restoreSession()): Promise<void> {
		const place = this.place;
		if (restored === null) {
			if (place.session !== null) this.sessionEnded();
			return;
		}
		place.signedIn(restored);
		try {
			const stored = readStoredPlace();
			await this.loadLists();
			const restoredPlace = restorePlace(stored, place.workspaces, place.dms);
			if (restoredPlace.workspace !== null) {
				if (await this.navigation.openWorkspace(restoredPlace.workspace)) {
					const channel = restoredChannel(place.channels, stored.channelId);
					if (channel !== null) place.openChannel(channel);
				}
			} else {
				await this.engine.connect();
			}
			if (restoredPlace.dmId !== null) place.rememberDm(restoredPlace.dmId);
			if (restoredPlace.showDms) this.navigation.showDms();
			await this.countsKnown();
			this.#restoreFailed = false;
			this.#failure = null;
		} catch (error) {
			// A session that ended meanwhile has signed the page out already.
			if (place.session === null) return;
			if (error instanceof SessionExpired) {
				this.sessionEnded();
				return;
			}
			console.error('restoring the session failed', error);
			this.#restoreFailed = true;
			this.#failure = errorText(error);
		}
	}

	/** After the sign-in screen handed over a session that the session module has adopted. */
	async completeSignIn(session: StoredSession): Promise<void> {
		this.place.signedIn(session);
		try {
			await this.loadLists();
			const first = this.place.workspaces[0];
			if (first) {
				await this.navigation.openWorkspace(first);
			} else {
				await this.engine.connect();
				this.navigation.showDms();
			}
			await this.countsKnown();
			this.#failure = null;
		} catch (error) {
			if (error instanceof SessionExpired) {
				this.sessionEnded();
				return;
			}
			console.error('loading the messenger failed', error);
			this.#failure = errorText(error);
		}
	}

	// The start shows its loading state until the lists are ordered by the server's counts, so that
	// no row moves under the pointer; counts that cannot be had leave the order to the next sync.
	private async countsKnown(): Promise<void> {
		const synced = caughtUp();
		// The page has nothing else to do while the host syncs.
		prepareTimeFormats();
		try {
			await synced;
		} catch (error) {
			console.error('the first sync failed', error);
		}
	}

	// The three are asked for at once and taken in this order, so that a failure is the same one as asked one by one.
	private async loadLists(): Promise<void> {
		const place = this.place;
		const workspaces = ServerApi.listWorkspaces(place.token());
		const dms = started(ServerApi.listDms(place.token()));
		const me = started(ServerApi.getMe(place.token()));
		place.setWorkspaces(await workspaces);
		place.setDms(await dms);
		place.setMe(await me);
	}

	/** The host set the user's damaged store aside at the start (its event's payload); anything else is ignored. */
	storeSetAside(payload: unknown): void {
		const text = setAsideText(payload);
		if (text === null) console.warn('store set aside: the event could not be read');
		else this.#setAside = text;
	}

	/** The browser is online again: a resume that failed is tried once more. */
	async cameOnline(): Promise<void> {
		this.#online = true;
		if (!this.#restoreFailed) return;
		this.#restoreFailed = false;
		await this.resume();
	}

	wentOffline(): void {
		this.#online = false;
	}

	visibilityChanged(visible: boolean): void {
		this.#visible = visible;
	}

	takeShare(): void {
		const payload = takeSharedPayload();
		if (payload === null) return;
		this.#sharePayload = payload;
		this.#shareWaitedOut = false;
	}

	/** The view the waiting share shows in failed to load: a later try shows it without taking the focus. */
	shareWaitedThroughFailure(): void {
		if (this.#sharePayload !== null) this.#shareWaitedOut = true;
	}

	/** The waiting share, now handed to the caller or dropped; null when none waits. */
	claimShare(): SharedPayload | null {
		const payload = this.#sharePayload;
		this.#sharePayload = null;
		return payload;
	}

	/** The user's own sign-out: the session ends and the account's drafts go with it. */
	signOut(): void {
		const session = this.place.session;
		if (session !== null) this.drafts.forget(userIdOf(session));
		this.sessionEnded();
	}

	/**
	 * A session that ended, by the user or on its own (expired, or none to restore): the page signs
	 * out. The drafts stay with their account, for when it signs in again; no other account sees them.
	 */
	sessionEnded(): void {
		const session = this.place.session;
		if (session !== null) void unregisterPush(session.token);
		void signOut();
		forgetStoredPlace();
		this.#sharePayload = null;
		if (inShell()) invoke('shared_files_clear').catch(logged('clearing shared files failed'));
		disconnect().catch(logged('stopping the engine failed'));
		this.place.clear();
		this.#failure = null;
		this.#setAside = null;
		for (const name of ['accountMenu', 'profileEditor', 'about', 'sessions'] as const) this.overlays.close(name);
		this.signedOut();
	}
}

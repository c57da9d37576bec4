// The messenger page's state, built from its parts: each part owns what it changes, and the
// parts that act for another receive it here. The page and the components below it reach the
// parts through one context; nothing here calls the server.
import { getContext, setContext } from 'svelte';
import { ChannelSettings } from '../channels/channelSettings';
import { ChatState } from '../chat/chatState.svelte';
import { Drafts } from '../chat/drafts.svelte';
import { Reading } from '../chat/reading';
import { Dialogs } from '../dialogs/dialogs.svelte';
import { Panels } from '../panels/panels.svelte';
import { AccountState } from '../profile/accountState.svelte';
import { userIdOf } from './chats';
import { ChatSearchState } from './chatSearchState.svelte';
import { EngineLink } from './engineLink';
import { Navigation } from './navigation.svelte';
import { OverlayStack, type OverlayHistory } from './overlayStack.svelte';
import { PageSession } from './pageSession.svelte';
import { Place } from './place.svelte';
import { ThreadOpen } from './threadOpen.svelte';

export class PageState {
	/** Where the user is: the session, the lists and the open chat. */
	readonly place = new Place();
	/** The composer's drafts, per account. */
	readonly drafts: Drafts;
	/** Every overlay and its Back entry. */
	readonly overlays: OverlayStack;
	readonly engine: EngineLink;
	readonly thread: ThreadOpen;
	readonly search: ChatSearchState;
	readonly navigation: Navigation;
	/** The start, the lists, coming online, shared content and signing out. */
	readonly session: PageSession;
	readonly channelSettings: ChannelSettings;
	readonly account: AccountState;
	readonly reading: Reading;
	readonly chat: ChatState;
	readonly dialogs: Dialogs;
	readonly panels: Panels;

	constructor(history: OverlayHistory, signedOut: () => void, confirm?: (question: string) => boolean) {
		const place = this.place;
		const drafts = (this.drafts = new Drafts(() => (place.session === null ? '' : userIdOf(place.session))));
		const overlays = (this.overlays = new OverlayStack(history));
		const engine = (this.engine = new EngineLink(place));
		const thread = (this.thread = new ThreadOpen(place, overlays));
		const search = (this.search = new ChatSearchState(place, overlays));
		const navigation = (this.navigation = new Navigation(place, overlays, engine, thread, search));
		const session = (this.session = new PageSession(place, navigation, engine, overlays, drafts, signedOut));
		this.channelSettings = new ChannelSettings(place);
		this.account = new AccountState(place, overlays);
		this.reading = new Reading(place, () => session.visible);
		const chat = (this.chat = new ChatState(place, overlays, drafts, confirm));
		this.dialogs = new Dialogs(place, navigation, engine, session, chat, () => chat.composer);
		this.panels = new Panels(place, navigation, overlays, thread);
	}
}

const PAGE = Symbol('messenger page');

/** Hands the page's state to every component below the caller. */
export function providePage(page: PageState): PageState {
	return setContext(PAGE, page);
}

/** The state of the page the calling component is part of. */
export function usePage(): PageState {
	const page = getContext<PageState | undefined>(PAGE);
	if (page === undefined) throw new Error('no messenger page above this component');
	return page;
}

/** The context that hands `page` to a component mounted without the page above it. */
export function pageContext(page: PageState): Map<symbol, PageState> {
	return new Map([[PAGE, page]]);
}

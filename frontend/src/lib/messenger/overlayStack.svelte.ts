// Every overlay of the page: which are open, and the Back entries of those that take one. All
// opening and closing goes through here; an overlay whose state lives with another part tells
// that part when it closes.
//
// The stack keeps a picture of the history entries it stands on: each entry it pushed, and
// whether the overlay that entry opened is still open through it. An overlay closes at once,
// however it closes; an entry whose overlay has closed is gone back over as soon as it is the
// current one, so that every Back the user gives closes something. One Back is on its way at a
// time, and entries are pushed only when none is, so that a Back never takes an entry it was not
// asked for.
import { historyMove, type Overlay } from './overlays';

/** The history entries that hold the open overlays (the client router's shallow entries). */
export interface OverlayHistory {
	/** The overlays the current entry lists. */
	listed(): Overlay[];
	/** Pushes an entry for the same address listing `overlays`; throws when the router refuses. */
	push(overlays: Overlay[]): void;
	/** Goes back one entry; the move is reported later through `historyMoved`. */
	back(): void;
}

export type OverlayName =
	| 'drawer'
	| 'thread'
	| 'chatSearch'
	| 'members'
	| 'addMember'
	| 'createChannel'
	| 'createWorkspace'
	| 'quickSwitcher'
	| 'notifications'
	| 'accountMenu'
	| 'profileEditor'
	| 'sessions'
	| 'about';

/** The overlays that PageOverlays shows: opening one before the later views have loaded starts their load. */
export const PAGE_OVERLAYS = [
	'quickSwitcher',
	'about',
	'profileEditor',
	'sessions',
	'notifications',
	'createChannel',
	'createWorkspace',
	'addMember'
] as const satisfies readonly OverlayName[];

export type PageOverlayName = (typeof PAGE_OVERLAYS)[number];

/** The overlays shown by the views that load after the first screen: PageOverlays' and the page's own popovers and column. */
export const LATER_VIEW_OVERLAYS = [...PAGE_OVERLAYS, 'members', 'chatSearch', 'accountMenu'] as const satisfies readonly OverlayName[];

/** The overlays that Back closes, each with the name its history entry lists; the others take no entry. */
const BACK_ENTRY: Partial<Record<OverlayName, Overlay>> = { drawer: 'drawer', thread: 'thread', chatSearch: 'search' };

function closedFlags(): Record<OverlayName, boolean> {
	return {
		drawer: false,
		thread: false,
		chatSearch: false,
		members: false,
		addMember: false,
		createChannel: false,
		createWorkspace: false,
		quickSwitcher: false,
		notifications: false,
		accountMenu: false,
		profileEditor: false,
		sessions: false,
		about: false
	};
}

interface Entry {
	overlay: Overlay;
	/** Whether the overlay this entry opened is still open through it. */
	live: boolean;
}

export class OverlayStack {
	#open = $state(closedFlags());
	// The entries up to the current one, oldest first, as last pushed or reported: the current
	// entry lists their overlays.
	#entries: Entry[] = [];
	// Backs asked for whose move has not been reported yet.
	#backs = 0;
	// Overlays opened while the history was moving: their entries follow once it has stopped.
	#unpushed: OverlayName[] = [];
	#onClosed: Partial<Record<OverlayName, () => void>> = {};

	constructor(private readonly history: OverlayHistory) {}

	isOpen(name: OverlayName): boolean {
		return this.#open[name];
	}

	/** `closed` runs whenever `name` closes, however it closes. */
	onClose(name: OverlayName, closed: () => void): void {
		this.#onClosed[name] = closed;
	}

	open(name: OverlayName): void {
		if (this.#open[name]) return;
		this.#open[name] = true;
		if (BACK_ENTRY[name] === undefined) return;
		if (this.still()) this.push(name);
		else this.#unpushed.push(name);
	}

	close(name: OverlayName): void {
		if (!this.#open[name]) return;
		this.#open[name] = false;
		const entry = this.#entries.find((one) => one.live && one.overlay === BACK_ENTRY[name]);
		if (entry) entry.live = false;
		this.closed(name);
		this.goOn();
	}

	toggle(name: OverlayName): void {
		if (this.#open[name]) this.close(name);
		else this.open(name);
	}

	/** The open chat changed: its thread and its search close. */
	chatChanged(): void {
		this.close('thread');
		this.close('chatSearch');
	}

	/** The current history entry lists `listed`: the overlays of the entries left behind close. */
	historyMoved(listed: Overlay[]): void {
		const before = this.#entries;
		const move = historyMove(
			before.map((entry) => entry.overlay),
			listed
		);
		const kept = before.length - move.left;
		// Each entry gone back over carried one Back, the stack's or the user's own.
		this.#backs = Math.max(0, this.#backs - Math.max(0, before.length - listed.length));
		// Entries reached by Forward were left earlier: their overlays stay closed.
		this.#entries = [...before.slice(0, kept), ...move.came.map((overlay) => ({ overlay, live: false }))];
		for (const entry of before.slice(kept)) {
			const name = entry.live ? ownerOf(entry.overlay) : undefined;
			if (name !== undefined) this.closed(name);
		}
		this.goOn();
	}

	// Whether the history stands where the stack last saw it, with no Back on its way.
	private still(): boolean {
		const listed = this.history.listed();
		return this.#backs === 0 && listed.length === this.#entries.length && listed.every((overlay, at) => this.#entries[at].overlay === overlay);
	}

	// Once the history is still: back over an entry whose overlay closed, else push the entries
	// of the overlays opened meanwhile.
	private goOn(): void {
		if (!this.still()) return;
		if (this.#entries.at(-1)?.live === false) {
			this.#backs += 1;
			this.history.back();
			return;
		}
		for (const name of this.#unpushed.splice(0)) this.push(name);
	}

	private closed(name: OverlayName): void {
		this.#open[name] = false;
		this.#unpushed = this.#unpushed.filter((one) => one !== name);
		this.#onClosed[name]?.();
	}

	private push(name: OverlayName): void {
		const overlay = BACK_ENTRY[name]!;
		try {
			this.history.push([...this.#entries.map((entry) => entry.overlay), overlay]);
			this.#entries.push({ overlay, live: true });
		} catch (error) {
			console.error('overlay history entry failed', error);
		}
	}
}

function ownerOf(overlay: Overlay): OverlayName | undefined {
	return (Object.keys(BACK_ENTRY) as OverlayName[]).find((name) => BACK_ENTRY[name] === overlay);
}

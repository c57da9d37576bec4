// Every overlay of the page: which are open, and the Back entries of those that take one. All
// opening and closing goes through here; an overlay whose state lives with another part tells
// that part when it closes.
import { historyRule, type Overlay } from './overlays';

/** The history entries that hold the open overlays (the client router's shallow entries). */
export interface OverlayHistory {
	/** The overlays the current entry lists. */
	listed(): Overlay[];
	/** Pushes an entry for the same address listing `overlays`; throws when the router refuses. */
	push(overlays: Overlay[]): void;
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

export class OverlayStack {
	#open = $state(closedFlags());
	// Overlay entries this page pushed and that are still behind the current one.
	#pushes = 0;
	// Waiting for the history to report the entry that Back lands on.
	#historyWaiters: (() => void)[] = [];
	#onClosed: Partial<Record<OverlayName, () => void>> = {};
	// Overlays whose Back was asked for and not yet reported: asking again would go back past the
	// entry below and leave an overlay open, or the page.
	#leaving = new Set<OverlayName>();

	constructor(private readonly history: OverlayHistory) {}

	isOpen(name: OverlayName): boolean {
		return this.#open[name];
	}

	/** `closed` runs whenever `name` closes, however it closes. */
	onClose(name: OverlayName, closed: () => void): void {
		this.#onClosed[name] = closed;
	}

	open(name: OverlayName): void {
		this.#open[name] = true;
		const entry = BACK_ENTRY[name];
		// An entry that still lists it (left below when it closed under another) serves again.
		if (entry === undefined || this.history.listed().includes(entry)) return;
		try {
			this.history.push([...this.history.listed(), entry]);
			this.#pushes += 1;
		} catch (error) {
			console.error('overlay history entry failed', error);
		}
	}

	/**
	 * Closes `name`: through Back when its entry is the history's newest, else at once (Back would
	 * close whatever opened over it instead).
	 */
	close(name: OverlayName): void {
		if (this.#leaving.has(name)) return;
		if (this.onTop(name)) this.leave(name);
		else this.closed(name);
	}

	/**
	 * Closes `name` and resolves once Back (when it took one) has been reported, so that an
	 * overlay opened next is not closed by that report.
	 */
	async closeSettled(name: OverlayName): Promise<void> {
		if (!this.#leaving.has(name) && !this.onTop(name)) {
			this.closed(name);
			return;
		}
		const moved = new Promise<void>((resolve) => this.#historyWaiters.push(resolve));
		if (!this.#leaving.has(name)) this.leave(name);
		await moved;
	}

	toggle(name: OverlayName): void {
		if (this.#open[name]) this.close(name);
		else this.open(name);
	}

	/** The open chat changed: its thread and its search close. */
	chatChanged(): void {
		if (this.#open.thread) this.close('thread');
		if (this.#open.chatSearch) this.close('chatSearch');
	}

	/** The current history entry lists `listed`: overlays left behind by Back close. */
	historyMoved(listed: Overlay[]): void {
		const step = historyRule(listed, this.#pushes);
		this.#pushes = step.pushes;
		// Whatever Back was asked for has now been taken.
		this.#leaving.clear();
		for (const name of Object.keys(BACK_ENTRY) as OverlayName[]) {
			if (step.close.includes(BACK_ENTRY[name]!)) this.closed(name);
		}
		for (const resolve of this.#historyWaiters.splice(0)) resolve();
	}

	// Whether the current history entry lists `name` last, so that Back is what closes it.
	private onTop(name: OverlayName): boolean {
		const entry = BACK_ENTRY[name];
		return entry !== undefined && this.history.listed().at(-1) === entry;
	}

	private leave(name: OverlayName): void {
		this.#leaving.add(name);
		this.history.back();
	}

	private closed(name: OverlayName): void {
		this.#open[name] = false;
		this.#onClosed[name]?.();
	}
}

// The composer's text behaviour, apart from its markup: the caret and the selection as last
// read, the "@" suggestions and their keys, the markup shortcuts, the height that follows the
// text, and the typing pings. The component hands it the text area and its own props.
import { enterSubmits } from '../format/input';
import type { MentionTarget } from '../markup/mentions';
import { isTouch } from '../platform/viewport';
import { insertMention, mentionAt, suggestionsFor } from './mentionMatch';
import { selectionRect, type Rect } from './selectionRect';
import { shortcutMarks, wrapRange, type Marks } from './wrapText';

const TYPING_EVERY_MS = 2500;
const MAX_HEIGHT = 160;

/** What the text behaviour reads and changes of its composer. */
export interface TextHost {
	area(): HTMLTextAreaElement | undefined;
	/** The composer's box, that the format bar is placed in. */
	root(): HTMLElement | undefined;
	value(): string;
	setValue(text: string): void;
	mentionable(): MentionTarget[];
	/** A reply is being prepared, which Escape drops. */
	replying(): boolean;
	send(): void;
	ontyping(): (() => void) | undefined;
	oneditlast(): void;
	oncancelreply(): void;
}

export class ComposerText {
	#caret = $state(0);
	#selection = $state<{ start: number; end: number } | null>(null);
	#anchor = $state<Rect | null>(null);
	#composerBox = $state({ width: 0, top: 0 });
	#highlighted = $state(0);
	#mentionsHidden = $state(false);
	#lastTyping: number | null = null;
	// The text as last read, to tell a change of it from a key that moved nothing.
	#seenText = '';

	readonly #mention = $derived.by(() => (this.host.mentionable().length > 0 ? mentionAt(this.host.value(), this.#caret) : null));
	readonly #suggestions = $derived.by(() =>
		this.#mention && !this.#mentionsHidden ? suggestionsFor(this.host.mentionable(), this.#mention.query) : []
	);

	constructor(private readonly host: TextHost) {}

	/** The suggestions for the "@" word at the caret; none once Escape hid them. */
	get suggestions(): MentionTarget[] {
		return this.#suggestions;
	}
	/** Changes whenever the list of suggestions does. */
	get suggestionsKey(): string {
		return this.#suggestions.map((target) => `${target.kind}:${target.name}`).join('\n');
	}
	get highlighted(): number {
		return this.#highlighted;
	}
	/** Where the format bar goes: over a selection, or null without one. */
	get anchor(): Rect | null {
		return this.#anchor;
	}
	get composerBox(): { width: number; top: number } {
		return this.#composerBox;
	}

	/** The suggestions changed: the first is highlighted. */
	suggestionsChanged(): void {
		this.#highlighted = 0;
	}

	readSelection(): void {
		const area = this.host.area();
		if (!area) return;
		const { selectionStart: start, selectionEnd: end } = area;
		if (start !== this.#caret || area.value !== this.#seenText) this.#mentionsHidden = false;
		this.#seenText = area.value;
		this.#caret = start;
		const selection = start !== end ? { start, end } : null;
		this.#selection = selection;
		const root = this.host.root();
		if (selection && root) {
			const own = area.getBoundingClientRect();
			const box = root.getBoundingClientRect();
			const rect = selectionRect(area, start, end);
			this.#anchor = { ...rect, left: rect.left + own.left - box.left, top: rect.top + own.top - box.top };
			this.#composerBox = { width: box.width, top: box.top };
		} else {
			this.#anchor = null;
		}
	}

	/** The area grows with its text up to its limit, then scrolls. */
	resize(): void {
		const area = this.host.area();
		if (!area) return;
		area.style.height = 'auto';
		area.style.height = `${Math.min(area.scrollHeight, MAX_HEIGHT)}px`;
	}

	/** The text went: the area takes its one-line height again. */
	emptied(): void {
		const area = this.host.area();
		if (area) area.style.height = 'auto';
	}

	/** A change of the text; a typing ping goes out at most every few seconds, and not for blank text. */
	input(): void {
		this.readSelection();
		this.resize();
		const ontyping = this.host.ontyping();
		if (!ontyping || this.host.value().trim() === '') return;
		const now = Date.now();
		if (this.#lastTyping !== null && now - this.#lastTyping <= TYPING_EVERY_MS) return;
		this.#lastTyping = now;
		ontyping();
	}

	/** Puts edited text into the area with its new selection, keeping the focus there. */
	private edit(text: string, start: number, end: number): void {
		const area = this.host.area();
		if (!area) return;
		area.value = text;
		this.host.setValue(text);
		area.focus();
		area.setSelectionRange(start, end);
		this.readSelection();
		this.resize();
	}

	wrap(marks: Marks): void {
		const area = this.host.area();
		if (!area) return;
		const edited = wrapRange(this.host.value(), area.selectionStart, area.selectionEnd, marks);
		this.edit(edited.text, edited.selectionStart, edited.selectionEnd);
	}

	pickMention(target: MentionTarget): void {
		const mention = this.#mention;
		if (!mention) return;
		const inserted = insertMention(this.host.value(), this.#caret, mention, target.name);
		this.edit(inserted.text, inserted.caret, inserted.caret);
	}

	keydown(event: KeyboardEvent): void {
		if (event.isComposing) return;
		const submitting = event.key === 'Enter' && enterSubmits(event.shiftKey, isTouch());
		const suggestions = this.#suggestions;
		if (suggestions.length > 0) {
			const count = suggestions.length;
			let consumed = true;
			if (event.key === 'ArrowDown') this.#highlighted = (this.#highlighted + 1) % count;
			else if (event.key === 'ArrowUp') this.#highlighted = (this.#highlighted - 1 + count) % count;
			else if (event.key === 'Tab' || submitting) this.pickMention(suggestions[this.#highlighted]);
			else if (event.key === 'Escape') this.#mentionsHidden = true;
			else consumed = false;
			if (consumed) {
				event.preventDefault();
				return;
			}
		}
		const area = this.host.area();
		const selection = this.#selection;
		if (submitting) {
			event.preventDefault();
			this.host.send();
		} else if (event.key === 'Escape' && selection && area) {
			event.preventDefault();
			area.setSelectionRange(selection.end, selection.end);
			this.readSelection();
		} else if (event.key === 'Escape' && this.host.replying()) {
			this.host.oncancelreply();
		} else if (event.key === 'ArrowUp' && this.host.value() === '') {
			this.host.oneditlast();
		} else {
			const marks = shortcutMarks(event);
			if (!marks) return;
			event.preventDefault();
			this.wrap(marks);
		}
	}

	blur(): void {
		this.#selection = null;
		this.#anchor = null;
	}
}

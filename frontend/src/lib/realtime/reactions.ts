// Reactions by message id: reaction frames add and take away, the page's REST loads merge in.
import { writable } from 'svelte/store';
import type { Reaction } from '../api/records';
import { isFrame, textField, type Frame } from './frameFields';

export type Reactions = Record<string, Reaction[]>;

export const reactions = writable<Reactions>({});

function sameMark(a: Reaction, b: Reaction): boolean {
	return a.user_id === b.user_id && a.emoji === b.emoji;
}

function reactionOf(frame: Frame): Reaction | null {
	const message_id = textField(frame, 'message_id');
	const user_id = textField(frame, 'user_id');
	const emoji = textField(frame, 'emoji');
	return message_id === null || user_id === null || emoji === null ? null : { message_id, user_id, emoji };
}

/** A reaction frame: the user's mark with that emoji is replaced, or removed when `added` is not true. */
export function applyReaction(frame: Frame): void {
	const reaction = reactionOf(frame);
	if (reaction === null) return;
	reactions.update((all) => {
		const kept = (all[reaction.message_id] ?? []).filter((entry) => !sameMark(entry, reaction));
		if (frame.added === true) kept.push(reaction);
		return { ...all, [reaction.message_id]: kept };
	});
}

/** Adds the REST list's reactions that are not listed yet; removes nothing. */
export function mergeReactions(list: unknown[]): void {
	reactions.update((all) => {
		const merged = { ...all };
		for (const entry of list) {
			const reaction = isFrame(entry) ? reactionOf(entry) : null;
			if (reaction === null) continue;
			const current = merged[reaction.message_id] ?? [];
			if (!current.some((listed) => sameMark(listed, reaction))) {
				merged[reaction.message_id] = [...current, reaction];
			}
		}
		return merged;
	});
}

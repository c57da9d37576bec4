// The requests a message list hands to its owner; a missing one hides the control that would make it.
import type { Message } from '../realtime/snapshot';

export interface MessageActions {
	/** Resolves once any older messages have reached the list's `messages`. */
	onloadolder?: () => Promise<void>;
	onsubmitedit?: (messageId: string, text: string) => void;
	ondelete?: (messageId: string) => void;
	oncanceledit?: () => void;
	onstartedit?: (messageId: string) => void;
	onreply?: (message: Message) => void;
	onforward?: (message: Message) => void;
	onreact?: (messageId: string, emoji: string) => void;
	onpin?: (messageId: string) => void;
	onopenthread?: (messageId: string) => void;
}

/** A message author as a row shows one. */
export interface ListAuthor {
	username: string;
	first_name: string;
	last_name: string;
	has_avatar: boolean;
	avatar_version: number;
}

/** Someone the author map does not hold: shown as "@???". */
export const UNKNOWN_AUTHOR: ListAuthor = { username: '???', first_name: '', last_name: '', has_avatar: false, avatar_version: 0 };

export function authorOf(authors: Record<string, ListAuthor>, id: string): ListAuthor {
	return authors[id] ?? UNKNOWN_AUTHOR;
}

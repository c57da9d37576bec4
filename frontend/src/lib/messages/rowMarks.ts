// What a row shows beside its body: the delivery mark of an own message, the folded reaction
// chips and the words of a thread's reply count.
import type { Reaction } from '../api/records';
import type { Message } from '../realtime/snapshot';

export type DeliveryMark = 'read' | 'sent' | 'sending';

export const MARK_LABELS: Record<DeliveryMark, string> = {
	read: 'Прочитано',
	sent: 'Отправлено',
	sending: 'Отправляется'
};

/** Own messages only; read once another member's read position has reached the message. */
export function deliveryMark(message: Message, selfId: string, readSeq: number): DeliveryMark | null {
	if (message.author_id !== selfId) return null;
	if (message.status === 'sending') return 'sending';
	if (message.status !== 'sent') return null;
	return message.seq > 0 && message.seq <= readSeq ? 'read' : 'sent';
}

export interface Chip {
	emoji: string;
	count: number;
	mine: boolean;
}

/** One chip per emoji, in the order each emoji first occurs. */
export function foldReactions(entries: readonly Reaction[], selfId: string): Chip[] {
	const chips = new Map<string, Chip>();
	for (const entry of entries) {
		const chip = chips.get(entry.emoji) ?? { emoji: entry.emoji, count: 0, mine: false };
		chip.count += 1;
		chip.mine ||= entry.user_id === selfId;
		chips.set(entry.emoji, chip);
	}
	return [...chips.values()];
}

export function replyCountText(n: number): string {
	const tens = n % 100;
	const ones = n % 10;
	if (ones === 1 && tens !== 11) return `${n} ответ`;
	if (ones >= 2 && ones <= 4 && (tens < 10 || tens > 19)) return `${n} ответа`;
	return `${n} ответов`;
}

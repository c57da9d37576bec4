// The status line's expiry choices and presets, and the profile change a save sends.
import type { ProfileChange } from '../api/account';

export type StatusExpiry = 'never' | '30m' | '1h' | '2h' | 'week';

/** The expiry select's options in order, with the minutes each leaves the status up (null: no expiry). */
export const EXPIRY_CHOICES: readonly { value: StatusExpiry; label: string; minutes: number | null }[] = [
	{ value: 'never', label: 'не очищать', minutes: null },
	{ value: '30m', label: 'через 30 мин', minutes: 30 },
	{ value: '1h', label: 'через час', minutes: 60 },
	{ value: '2h', label: 'через 2 часа', minutes: 120 },
	{ value: 'week', label: 'через неделю', minutes: 10080 }
];

export const STATUS_PRESETS: readonly { emoji: string; text: string; expiry: StatusExpiry; label: string }[] = [
	{ emoji: '🗓', text: 'На встрече', expiry: '1h', label: '🗓 На встрече · 1 ч' },
	{ emoji: '🎧', text: 'В фокусе', expiry: '2h', label: '🎧 В фокусе · 2 ч' },
	{ emoji: '🤒', text: 'Болею', expiry: 'never', label: '🤒 Болею' }
];

export const DEFAULT_STATUS_EMOJI = '💬';

/** What saving the status fields asks of the server: a blank text clears the status whatever the rest holds. */
export function statusChange(emoji: string, text: string, expiry: StatusExpiry, now: Date): ProfileChange {
	const trimmed = text.trim();
	if (trimmed === '') return { clear_status: true };
	const minutes = EXPIRY_CHOICES.find((choice) => choice.value === expiry)?.minutes ?? null;
	const change = { status_emoji: emoji === '' ? DEFAULT_STATUS_EMOJI : emoji, status_text: trimmed };
	// A status without expiry carries no expiry key at all: the server reads a null as a value.
	if (minutes === null) return change;
	return { ...change, status_expires_at: new Date(now.getTime() + minutes * 60_000).toISOString() };
}

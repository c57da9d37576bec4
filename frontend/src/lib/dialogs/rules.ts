// The input rules of the creating dialogs: channel names, workspace slugs, invite chips and logos,
// and how a failure reads inside a dialog.
import { errorText } from '../shell/bridge';

const CHANNEL_NAME = /^[a-zа-яё0-9-]{1,60}$/;

export const CHANNEL_NAME_HINT = 'Строчные буквы, цифры и дефисы';

/** The name a channel is created under, or null when the input breaks the naming rule. */
export function channelName(input: string): string | null {
	const name = input.trim().toLowerCase();
	return CHANNEL_NAME.test(name) ? name : null;
}

/** The workspace's address name: its lower-cased name, runs of other characters as one "-", and the time. */
export function workspaceSlug(name: string, nowMs: number): string {
	const base = name.trim().toLowerCase().replace(/[^a-zа-яё0-9]+/g, '-');
	return `${base}-${nowMs.toString(36)}`;
}

/** The chips after committing `typed`: trimmed, without a leading "@", lower-cased, once each. */
export function commitChip(chips: readonly string[], typed: string): string[] {
	const username = typed.trim().replace(/^@/, '').toLowerCase();
	if (username === '' || chips.includes(username)) return [...chips];
	return [...chips, username];
}

export const LOGO_TYPES = 'image/png,image/jpeg,image/svg+xml';
const LOGO_LIMIT = 1024 * 1024;

/** Why a chosen file cannot be the logo, or null when it can. */
export function logoProblem(file: { type: string; size: number }): string | null {
	if (!LOGO_TYPES.split(',').includes(file.type)) return 'Только PNG, JPG или SVG';
	if (file.size > LOGO_LIMIT) return 'Файл больше 1 МБ';
	return null;
}

/** A failure as a dialog shows it: its text without a leading "Error: ". */
export function failureText(error: unknown): string {
	return errorText(error).replace(/^Error: /, '');
}

/** A failure without "Error: " and without the leading status number of a refused call. */
export function failureTextWithoutStatus(error: unknown): string {
	return failureText(error).replace(/^\d+: /, '');
}

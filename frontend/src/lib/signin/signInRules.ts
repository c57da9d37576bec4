// The rules of the sign-in, registration and code screens that do not depend on the page:
// field checks, the texts shown for refusals, and the code boxes.

export type SignInMode = 'login' | 'register' | 'verify';

export const CODE_LENGTH = 6;
export const RESEND_WAIT_SECS = 60;

export function normalizedUsername(username: string): string {
	return username.trim().toLowerCase();
}

export function usernameValid(username: string): boolean {
	return /^[a-z0-9_]{3,32}$/.test(normalizedUsername(username));
}

export function passwordValid(password: string): boolean {
	return password.length >= 8;
}

function withoutStatus(text: string): string {
	return text.replace(/^\d+:\s*/, '');
}

/** What the sign-in and registration forms show for a rejection, given as `String(reason)`. */
export function signInErrorText(text: string, mode: SignInMode): string {
	const rest = text.replace(/^Error:\s*/, '');
	if (mode === 'login' && (rest.startsWith('401') || rest.startsWith('400'))) {
		return 'Неверный email или пароль. Попробуйте ещё раз.';
	}
	if (rest.includes('username') && rest.includes('taken')) return 'Этот @username уже занят.';
	if (rest.includes('email') && rest.includes('registered')) return 'Аккаунт с таким email уже есть.';
	return withoutStatus(rest.replace(/^\w*Error:\s*/, ''));
}

/** What the code screen shows for a refusal: the server's `error` text when it gave one. */
export function verifyErrorText(text: string): string {
	const rest = withoutStatus(text.replace(/^Error:\s*/, ''));
	try {
		const body: unknown = JSON.parse(rest);
		if (typeof body === 'object' && body !== null && 'error' in body) return String(body.error);
	} catch {
		// Not JSON: the text as it is.
	}
	return rest || 'Не удалось подтвердить код';
}

/** Seconds as minutes and two-digit seconds: 60 is "1:00". */
export function countdownText(secs: number): string {
	return `${Math.floor(secs / 60)}:${String(secs % 60).padStart(2, '0')}`;
}

export interface CodeEntry {
	boxes: string[];
	/** The box to focus next, if any. */
	focus: number | null;
}

/** The boxes after typing, pasting or autofilling `input` into box `index`. */
export function enterDigits(boxes: readonly string[], index: number, input: string): CodeEntry {
	const digits = input.replace(/\D/g, '');
	const next = [...boxes];
	if (digits.length > 1) {
		const spread = digits.slice(0, CODE_LENGTH - index);
		for (let i = 0; i < spread.length; i++) next[index + i] = spread[i];
		return { boxes: next, focus: Math.min(index + spread.length, CODE_LENGTH - 1) };
	}
	next[index] = digits;
	return { boxes: next, focus: digits.length === 1 && index < CODE_LENGTH - 1 ? index + 1 : null };
}

export function codeComplete(boxes: readonly string[]): boolean {
	return /^\d{6}$/.test(boxes.join(''));
}

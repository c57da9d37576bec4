// Questions about the device the page is shown on, asked afresh at each call.
import { shellPlatform } from '../shell/shellConfig';

function matches(query: string): boolean {
	if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return false;
	return window.matchMedia(query).matches;
}

export function isTouch(): boolean {
	return matches('(pointer: coarse)');
}

/** The narrow layout's breakpoint; the stylesheets use the same width. */
export function isNarrow(): boolean {
	return matches('(max-width: 700px)');
}

/** A phone or tablet: the shell says so where there is one (a touch screen on a desktop is not). */
export function isMobile(): boolean {
	const platform = shellPlatform();
	if (platform !== null) return platform === 'android' || platform === 'ios';
	return matches('(pointer: coarse) and (hover: none)');
}

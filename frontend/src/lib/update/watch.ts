// The background update check: once shortly after the start, then every six hours.
import { checkForUpdateQuietly } from './check';
import type { UpdateOffer } from './offer';

export const FIRST_CHECK_MS = 15_000;
export const CHECK_EVERY_MS = 360 * 60 * 1000;

/** Calls back with every offer other than "none"; returns the function that stops watching. */
export function watchForUpdates(callback: (offer: UpdateOffer) => void, delay = FIRST_CHECK_MS): () => void {
	let stopped = false;
	const check = async () => {
		const offer = await checkForUpdateQuietly();
		if (offer.kind !== 'none' && !stopped) callback(offer);
	};
	const first = setTimeout(check, delay);
	const repeat = setInterval(check, CHECK_EVERY_MS);
	return () => {
		stopped = true;
		clearTimeout(first);
		clearInterval(repeat);
	};
}

// A voice note's waveform as bars: 2 px wide with 2 px gaps, as many as fit the area, the
// stored levels stretched or squeezed to that count.

export const BAR_MAX_PX = 24;

export function barCount(width: number): number {
	if (!Number.isFinite(width) || width <= 0) return 1;
	return Math.max(1, Math.floor((width + 2) / 4));
}

/** Fewer bars than levels take the loudest of the levels they cover; more repeat the nearest. */
export function resampleLevels(levels: number[], count: number): number[] {
	const n = levels.length;
	if (n === 0) return [];
	if (count >= n) {
		return Array.from({ length: count }, (_, i) => levels[count === 1 ? 0 : Math.round((i * (n - 1)) / (count - 1))]);
	}
	return Array.from({ length: count }, (_, i) => {
		const from = Math.floor((i * n) / count);
		const to = Math.max(from + 1, Math.floor(((i + 1) * n) / count));
		return Math.max(...levels.slice(from, to));
	});
}

export function barHeight(level: number): number {
	return Math.max(3, (level / 255) * BAR_MAX_PX);
}

/** Progress from 0 to 1; none without a duration. */
export function progressOf(current: number, duration: number): number {
	return duration > 0 ? Math.min(1, current / duration) : 0;
}

// Byte sizes and durations as the attachment cards, players and timers show them.

const UNITS = ['КБ', 'МБ', 'ГБ'];

export function formatBytes(bytes: number): string {
	if (bytes < 1024) return `${bytes} Б`;
	let value = bytes / 1024;
	let unit = 0;
	while (value >= 1024 && unit < UNITS.length - 1) {
		value /= 1024;
		unit++;
	}
	const digits = value < 10 ? value.toFixed(1) : String(Math.round(value));
	return `${digits} ${UNITS[unit]}`;
}

function twoDigits(value: number): string {
	return String(value).padStart(2, '0');
}

/** "m:ss", or "h:mm:ss" from an hour on; rounded to whole seconds. */
export function formatDuration(ms: number): string {
	const total = Number.isFinite(ms) ? Math.max(0, Math.round(ms / 1000)) : 0;
	const hours = Math.floor(total / 3600);
	const minutes = Math.floor((total % 3600) / 60);
	const seconds = twoDigits(total % 60);
	return hours > 0 ? `${hours}:${twoDigits(minutes)}:${seconds}` : `${minutes}:${seconds}`;
}

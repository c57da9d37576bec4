// Times and dates as the lists, message heads and day dividers show them: the "ru" locale in
// the device's local time. A time that is absent or does not parse shows as absent, never as
// "Invalid Date".

const DAY_MS = 24 * 60 * 60 * 1000;

let formats: Record<'clock' | 'day' | 'weekday' | 'date', Intl.DateTimeFormat> | null = null;

// Made at first use, once the page's time zone is settled; reused because the message list
// formats a time for every row.
function formatsOf() {
	formats ??= {
		clock: new Intl.DateTimeFormat('ru', { hour: '2-digit', minute: '2-digit' }),
		day: new Intl.DateTimeFormat('ru', { day: 'numeric', month: 'long' }),
		weekday: new Intl.DateTimeFormat('ru', { weekday: 'short' }),
		date: new Intl.DateTimeFormat('ru', { day: '2-digit', month: '2-digit' })
	};
	return formats;
}

/**
 * Makes the formats now. The first takes the engine 10-20 ms (its locale data is loaded then), which
 * a start spends better while it waits for its requests than while it builds the first screen.
 */
export function prepareTimeFormats(): void {
	formatsOf();
}

/** The time in milliseconds, or null when absent or unreadable. */
export function parseTime(time: string | null | undefined): number | null {
	if (!time) return null;
	const ms = Date.parse(time);
	return Number.isNaN(ms) ? null : ms;
}

export function sameDay(a: number, b: number): boolean {
	const x = new Date(a);
	const y = new Date(b);
	return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

/** Whether `time` falls on the calendar day of `now` minus 24 hours. */
export function isYesterday(time: number, now: number): boolean {
	return sameDay(time, now - DAY_MS);
}

/** Hours and minutes, two digits each. */
export function hoursMinutes(ms: number): string {
	return formatsOf().clock.format(ms);
}

/** Day and month, two digits each. */
export function dayMonth(ms: number): string {
	return formatsOf().date.format(ms);
}

export interface Timed {
	created_at?: string | null;
}

/** When a message was written, for grouping; one not yet stamped by the server is "now". */
export function messageTime(message: Timed): number {
	return parseTime(message.created_at) ?? Date.now();
}

/** "5 марта", with "Сегодня, " or "Вчера, " in front when it is one of those. */
export function dayLabel(time?: string | null): string {
	const now = Date.now();
	const ms = parseTime(time) ?? now;
	const label = formatsOf().day.format(ms);
	if (sameDay(ms, now)) return `Сегодня, ${label}`;
	if (isYesterday(ms, now)) return `Вчера, ${label}`;
	return label;
}

/** Time of day today, the weekday within the last six days, else day and month. */
export function listTimeLabel(time?: string | null): string {
	const ms = parseTime(time);
	if (ms === null) return '';
	const now = Date.now();
	if (sameDay(ms, now)) return hoursMinutes(ms);
	if (now - ms < 6 * DAY_MS) return formatsOf().weekday.format(ms);
	return dayMonth(ms);
}

export function clockTime(time?: string | null): string {
	const ms = parseTime(time);
	return ms === null ? '' : hoursMinutes(ms);
}

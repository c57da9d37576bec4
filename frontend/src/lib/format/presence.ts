// The status line under a person's name, and the connection banner's state.
import { dayMonth, hoursMinutes, isYesterday, parseTime, sameDay } from './time';

export type ConnectionState = 'online' | 'connecting' | 'offline';

export function connectionState(connected: boolean, browserOnline: boolean): ConnectionState {
	if (connected) return 'online';
	return browserOnline ? 'connecting' : 'offline';
}

/** The page recomputes this every minute, so that "только что" ages into a time. */
export function presenceText(
	online: boolean,
	mode: string | null | undefined,
	lastSeen: string | null | undefined,
	now: number = Date.now()
): string {
	if (online) {
		if (mode === 'dnd') return 'не беспокоить';
		if (mode === 'away') return 'нет на месте';
		return 'в сети';
	}
	const seen = parseTime(lastSeen);
	if (seen === null) return 'не в сети';
	if (now - seen < 60_000) return 'был(а) только что';
	if (sameDay(seen, now)) return `был(а) в ${hoursMinutes(seen)}`;
	if (isYesterday(seen, now)) return `был(а) вчера в ${hoursMinutes(seen)}`;
	return `был(а) ${dayMonth(seen)}`;
}

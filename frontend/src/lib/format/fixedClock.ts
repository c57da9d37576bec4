// Test support: a fixed time zone and a fixed "now", so date texts are the same on every
// machine. Moscow has kept UTC+3 all year since 2014, so no clock change falls into a case.
import { afterAll, afterEach, beforeAll, beforeEach, vi } from 'vitest';

export const ZONE = 'Europe/Moscow';

export function useFixedClock(now: string): void {
	let zone: string | undefined;
	beforeAll(() => {
		zone = process.env.TZ;
		process.env.TZ = ZONE;
	});
	afterAll(() => {
		if (zone === undefined) delete process.env.TZ;
		else process.env.TZ = zone;
	});
	beforeEach(() => {
		vi.useFakeTimers({ toFake: ['Date'] });
		vi.setSystemTime(new Date(now));
	});
	afterEach(() => {
		vi.useRealTimers();
	});
}

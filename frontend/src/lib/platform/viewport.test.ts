import { describe, expect, it, vi } from 'vitest';
import { appConfigReply, installFakeShell } from '../testing/fakeShell';

function mediaMatching(...queries: string[]) {
	vi.stubGlobal(
		'matchMedia',
		vi.fn((query: string) => ({ matches: queries.includes(query), media: query }))
	);
}

async function freshViewport(shellPlatform?: string) {
	vi.resetModules();
	if (shellPlatform) {
		const device = { ...appConfigReply().device, platform: shellPlatform };
		installFakeShell({ app_config: () => appConfigReply({ device }) });
		await (await import('../shell/shellConfig')).loadShellConfig();
	}
	return import('./viewport');
}

describe('device questions', () => {
	it('answers no to everything without matchMedia', async () => {
		vi.stubGlobal('matchMedia', undefined);
		const v = await freshViewport();
		expect([v.isTouch(), v.isNarrow(), v.isMobile()]).toEqual([false, false, false]);
	});

	it('follows the media queries in a browser', async () => {
		mediaMatching('(pointer: coarse)', '(max-width: 700px)', '(pointer: coarse) and (hover: none)');
		const v = await freshViewport();
		expect([v.isTouch(), v.isNarrow(), v.isMobile()]).toEqual([true, true, true]);
	});

	it.each([
		['windows', false],
		['android', true],
		['ios', true]
	])('takes the %s shell word for being mobile, touch screen or not', async (platform, mobile) => {
		mediaMatching('(pointer: coarse)', '(pointer: coarse) and (hover: none)');
		const v = await freshViewport(platform);
		expect(v.isTouch()).toBe(true);
		expect(v.isMobile()).toBe(mobile);
	});
});

import { afterEach, describe, expect, it } from 'vitest';
import { freshPage } from './testing';

let lib: Awaited<ReturnType<typeof freshPage>>['lib'];

afterEach(() => lib?.cleanup());

const ALICE = { username: 'alice', first_name: 'Alice', last_name: 'Adams' };

async function show(props: Record<string, unknown>) {
	lib = (await freshPage()).lib;
	const { default: Avatar } = await import('./Avatar.svelte');
	return lib.render(Avatar, { id: 'u-alice', person: ALICE, ...props }).container;
}

describe('Avatar', () => {
	it.each([
		[40, true, 'online', 'online', '11px', '14px'],
		[20, true, 'online', 'online', '9px', '9px'],
		[20, false, 'online', 'offline', '8px', '9px'],
		[40, true, 'away', 'offline', '10px', '14px'],
		[40, false, 'dnd', 'dnd', '11px', '14px'],
		[32, true, 'dnd', 'dnd', '9px', '12px']
	])('size %i, online %s, mode %s: %s dot of %s, initials of %s', async (size, online, mode, presence, dot, font) => {
		const container = await show({ size, online, mode });
		const dotEl = container.querySelector<HTMLElement>('.dot')!;
		const initials = container.querySelector<HTMLElement>('.initials')!;
		expect([dotEl.dataset.presence, dotEl.style.width, initials.style.fontSize, initials.textContent]).toEqual([presence, dot, font, 'AA']);
	});

	it('shows no dot without `online`, and names the username', async () => {
		const container = await show({});
		expect(container.querySelector('.dot')).toBeNull();
		expect(container.querySelector('.avatar')!.getAttribute('title')).toBe('@alice');
	});

	it('shows the picture once it arrived, as the plain path in a browser', async () => {
		const container = await show({ hasAvatar: true, version: 2 });
		await lib.waitFor(() => expect(container.querySelector('img')?.getAttribute('src')).toBe('/users/u-alice/avatar?v=2'));
	});
});

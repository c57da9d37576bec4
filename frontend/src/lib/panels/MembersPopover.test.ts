import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Member } from '../api/records';
import MembersPopover from './MembersPopover.svelte';

afterEach(() => document.body.replaceChildren());

const member = (id: string, extra: Partial<Member> = {}): Member => ({
	user_id: id,
	username: id,
	first_name: id.toUpperCase(),
	last_name: '',
	has_avatar: false,
	presence_mode: 'online',
	status_emoji: null,
	status_text: null,
	...extra
});

describe('MembersPopover', () => {
	it('lists the online first, with status, "вы" and dimmed offline rows, and opens the add dialog', async () => {
		const onadd = vi.fn();
		const onclose = vi.fn();
		const { container } = render(MembersPopover, {
			members: [member('ann'), member('bob', { status_emoji: '🌴', status_text: 'away' }), member('me')],
			onlineUsers: ['bob', 'me'],
			myId: 'me',
			onadd,
			onclose
		});
		expect(screen.getByRole('heading').textContent).toBe('УЧАСТНИКИ — 3');
		const rows = [...container.querySelectorAll('li')];
		expect(rows.map((row) => row.querySelector('.name')?.textContent)).toEqual(['BOB', 'ME', 'ANN']);
		expect(rows.map((row) => row.classList.contains('offline'))).toEqual([false, false, true]);
		expect(rows[0].querySelector('.status')?.getAttribute('title')).toBe('away');
		expect(rows[1].querySelector('.status')?.textContent).toBe('💬');
		expect(rows[1].querySelector('.status')?.hasAttribute('title')).toBe(false);
		expect(rows.map((row) => row.querySelector('.me') !== null)).toEqual([false, true, false]);
		await fireEvent.click(screen.getByRole('button', { name: '+ Добавить участника' }));
		expect([onclose.mock.calls.length, onadd.mock.calls.length]).toEqual([1, 1]);
	});

	it('closes on Escape and a press outside it and outside the members chip', async () => {
		const onclose = vi.fn();
		const chip = document.body.appendChild(document.createElement('button'));
		chip.dataset.membersChip = '';
		const { container } = render(MembersPopover, { members: [member('ann')], onlineUsers: [], myId: 'me', onadd: vi.fn(), onclose });
		await fireEvent.pointerDown(container.querySelector('li')!);
		await fireEvent.pointerDown(chip);
		expect(onclose).not.toHaveBeenCalled();
		await fireEvent.pointerDown(document.body);
		await fireEvent.keyDown(window, { key: 'Escape' });
		expect(onclose).toHaveBeenCalledTimes(2);
	});
});

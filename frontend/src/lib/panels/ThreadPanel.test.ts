import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Message } from '../realtime/snapshot';
import ThreadPanel from './ThreadPanel.svelte';

afterEach(() => document.body.replaceChildren());

const root = {
	id: 'm1',
	channel_id: 'c1',
	author_id: 'u-bob',
	body: 'Plan **now**',
	created_at: '2026-01-05T09:00:00Z',
	deleted_at: null,
	attachments: []
} as unknown as Message;
const author = { username: 'bob', first_name: 'Bob', last_name: 'Brown', has_avatar: false, avatar_version: 0 };

function reply(fields: Partial<Message>): Message {
	return {
		id: 'r', channel_id: 't1', author_id: 'u-bob', client_msg_id: 'k', seq: 1, body: 'ok', status: 'sent',
		created_at: '2026-01-05T09:05:00Z', edited_at: null, deleted_at: null, attachments: [], ...fields
	} as unknown as Message;
}

function show(props: { root: Message | null; replyCount?: number; replies?: Message[] }) {
	const onclose = vi.fn();
	const view = render(ThreadPanel, {
		threadId: 't1',
		rootId: 'm1',
		author,
		replyCount: 0,
		token: 'tok',
		workspaceId: 'w1',
		onsend: vi.fn(),
		onsticker: vi.fn(),
		onclose,
		replies: [],
		authors: { 'u-bob': author, 'u-alice': { ...author, username: 'alice', first_name: 'Alice', last_name: 'Adams' } },
		selfId: 'u-alice',
		...props
	});
	return { ...view, onclose };
}

describe('ThreadPanel', () => {
	it('shows the root message with its author and rendered body, and the reply count', async () => {
		const { container, onclose } = show({ root, replyCount: 22 });
		expect(container.querySelector('.root .author')?.textContent).toBe('Bob Brown');
		expect(container.querySelector('.root .body b')?.textContent).toBe('now');
		expect(container.querySelector('.divider')?.textContent).toBe('22 ответа');
		expect(screen.getByPlaceholderText('Ответить в треде')).toBeTruthy();
		await fireEvent.click(screen.getByTitle('Закрыть тред'));
		expect(onclose).toHaveBeenCalledOnce();
	});

	it('says a deleted root was deleted, and leaves the root out when it is not loaded', () => {
		const { container, unmount } = show({ root: { ...root, deleted_at: '2026-01-05T10:00:00Z' } });
		expect(container.querySelector('.root .deleted')?.textContent).toBe('Сообщение удалено');
		expect(container.querySelector('.root .body')).toBeNull();
		unmount();
		const missing = show({ root: null });
		expect(missing.container.querySelector('.root')).toBeNull();
		expect(missing.container.querySelector('.divider')?.textContent).toBe('Пока нет ответов');
		expect(missing.container.querySelector('[data-root-id="m1"]')).not.toBeNull();
	});

	it('lists the replies: edited, deleted, dimmed while sending, and "не отправлено" only on the own failed ones', () => {
		const { container } = show({
			root,
			replies: [
				reply({ client_msg_id: 'k1', body: 'first', edited_at: '2026-01-05T09:06:00Z' }),
				reply({ client_msg_id: 'k2', deleted_at: '2026-01-05T09:07:00Z' }),
				reply({ client_msg_id: 'k3', author_id: 'u-alice', body: 'mine', status: 'sending' }),
				reply({ client_msg_id: 'k4', author_id: 'u-alice', body: 'lost', status: 'failed' }),
				reply({ client_msg_id: 'k5', body: 'his', status: 'failed' })
			]
		});
		const rows = [...container.querySelectorAll('.reply')];
		expect(rows.map((row) => row.querySelector('.author')?.textContent)).toEqual([
			'Bob Brown', 'Bob Brown', 'Alice Adams', 'Alice Adams', 'Bob Brown'
		]);
		expect(rows[0].querySelector('.body')?.textContent).toBe('first(изменено)');
		expect(rows[1].querySelector('.deleted')?.textContent).toBe('Сообщение удалено');
		expect(rows[1].querySelector('.body')).toBeNull();
		expect(rows.map((row) => row.classList.contains('sending'))).toEqual([false, false, true, false, false]);
		expect(rows.map((row) => row.querySelector('.fail')?.textContent ?? null)).toEqual([
			null, null, null, 'не отправлено', null
		]);
	});
});

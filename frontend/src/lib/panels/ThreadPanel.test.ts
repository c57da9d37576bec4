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

function show(props: { root: Message | null; replyCount?: number }) {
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
});

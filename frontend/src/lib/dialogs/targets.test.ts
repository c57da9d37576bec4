import { describe, expect, it } from 'vitest';
import type { Channel, Conversation, Workspace } from '../api/records';
import type { Author } from '../messenger/chats';
import type { Message } from '../realtime/snapshot';
import { chatTargets, filterTargets, forwardOrigin } from './targets';

const workspace = (id: string, name: string): Workspace => ({ id, name, has_logo: false });
const channel = (id: string, workspace_id: string, extra: Partial<Channel> = {}): Channel => ({
	id,
	workspace_id,
	name: id,
	kind: 'standard',
	...extra
});
const dm: Conversation = {
	channel_id: 'd1',
	created_at: '2026-01-01T00:00:00Z',
	other: { user_id: 'u-bob', username: 'bob', first_name: 'Bob', last_name: 'Brown', has_avatar: false, presence_mode: 'online', last_seen_at: null },
	common_workspaces: []
};

describe('chat targets', () => {
	const workspaces = [workspace('w1', 'Acme'), workspace('w2', 'Квант'), workspace('w3', 'Later')];
	const targets = chatTargets(
		workspaces,
		{ workspaceId: 'w1', channels: [channel('general', 'w1'), channel('news', 'w1', { can_post: false })] },
		{ w2: [channel('release', 'w2', { can_post: true }), channel('readonly', 'w2', { can_post: false })] },
		[dm]
	);

	it('lists postable channels by workspace, the unfetched ones empty, then the conversations', () => {
		expect(targets.map(({ label, context }) => [label, context])).toEqual([
			['#general', 'Acme'],
			['#release', 'Квант'],
			['Bob Brown', 'Личные']
		]);
		expect(targets[2].channel).toEqual({ id: 'd1', workspace_id: '', name: '', kind: 'dm' });
		expect(targets[2].peer?.username).toBe('bob');
	});

	it.each([
		{ query: '', labels: ['#general', '#release', 'Bob Brown'] },
		{ query: '  КВАНТ ', labels: ['#release'] },
		{ query: 'bob', labels: ['Bob Brown'] },
		{ query: 'личные', labels: ['Bob Brown'] },
		{ query: '#gen', labels: ['#general'] },
		{ query: 'zzz', labels: [] }
	])('the query "$query" keeps $labels', ({ query, labels }) => {
		expect(filterTargets(targets, query).map((target) => target.label)).toEqual(labels);
	});
});

describe('forward origin', () => {
	const base: Message = {
		id: 'm2',
		channel_id: 'c1',
		author_id: 'u-bob',
		client_msg_id: 'k',
		seq: 2,
		body: 'text',
		status: 'sent',
		created_at: '2026-01-05T09:01:00Z',
		edited_at: null,
		deleted_at: null,
		reply_to: null,
		forwarded_from: null,
		attachments: [],
		sticker_id: null
	};
	const authors: Record<string, Author> = {
		'u-bob': { username: 'bob', first_name: 'Bob', last_name: '', has_avatar: false, avatar_version: 0 }
	};

	it.each([
		{
			name: 'a plain message names its author',
			message: base,
			origin: { message_id: 'm2', author_id: 'u-bob', author_name: 'Bob', created_at: '2026-01-05T09:01:00Z' }
		},
		{
			name: 'an author missing from the map is "@???"',
			message: { ...base, author_id: 'u-gone' },
			origin: { message_id: 'm2', author_id: 'u-gone', author_name: '@???', created_at: '2026-01-05T09:01:00Z' }
		},
		{
			name: 'a forward keeps the first author and time and points at the copy',
			message: {
				...base,
				id: 'm9',
				forwarded_from: { message_id: 'm1', author_id: 'u-carol', author_name: 'Carol', created_at: '2025-12-31T10:00:00Z' }
			},
			origin: { message_id: 'm9', author_id: 'u-carol', author_name: 'Carol', created_at: '2025-12-31T10:00:00Z' }
		}
	])('$name', ({ message, origin }) => {
		expect(forwardOrigin(message, authors)).toEqual(origin);
	});
});

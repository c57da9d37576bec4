// The dialogs' page operations on a page state, the server and the engine stood in for.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import type { Channel, Conversation, Workspace } from '../api/records';
import { connect, sendMessage, trackChannels } from '../engine/client';
import { PageState } from '../messenger/pageState.svelte';
import type { Message } from '../realtime/snapshot';
import { installBridge } from '../android/fakeBridges';
import { installFakeShell } from '../testing/fakeShell';
import { Dialogs, type ExternalAttach } from './dialogs.svelte';
import type { FileSource } from '../media/fileSource';

vi.mock('../engine/client', () => ({
	connect: vi.fn(async () => {}),
	disconnect: vi.fn(async () => {}),
	sendMessage: vi.fn(async () => {}),
	trackChannels: vi.fn(async () => {}),
	subscribe: vi.fn(),
	setToken: vi.fn(),
	loadOlder: vi.fn(),
	markRead: vi.fn()
}));

const acme: Workspace = { id: 'w1', name: 'Acme', has_logo: false };
const kvant: Workspace = { id: 'w2', name: 'Квант', has_logo: false };
const general: Channel = { id: 'c1', workspace_id: 'w1', name: 'general', kind: 'standard' };
const release: Channel = { id: 'c2', workspace_id: 'w2', name: 'release', kind: 'standard' };
const dm: Conversation = {
	channel_id: 'd1',
	created_at: '2026-01-01T00:00:00Z',
	other: { user_id: 'u-bob', username: 'bob', first_name: 'Bob', last_name: '', has_avatar: false, presence_mode: 'online', last_seen_at: null },
	common_workspaces: ['Acme']
};
const message: Message = {
	id: 'm1',
	channel_id: 'c1',
	author_id: 'u-bob',
	client_msg_id: 'k1',
	seq: 1,
	body: 'Stand-up at ten',
	status: 'sent',
	created_at: '2026-01-05T09:00:00Z',
	edited_at: null,
	deleted_at: null,
	reply_to: null,
	forwarded_from: null,
	attachments: [],
	sticker_id: null
};

function openPage(composer: ExternalAttach | null = null) {
	const history = { listed: () => [], push: () => {}, back: () => {} };
	const page = new PageState(history, () => {});
	page.place.signedIn({ token: 'tok', user: { id: 'u-alice' }, refresh_token: 'r' });
	page.place.setWorkspaces([acme, kvant]);
	page.place.enterWorkspace(acme);
	page.place.setChannels([general]);
	page.place.setCurrent(general);
	page.place.setDms([dm]);
	page.place.setMembers([
		{ user_id: 'u-bob', username: 'bob', first_name: 'Bob', last_name: '', has_avatar: false, presence_mode: 'online', status_emoji: null, status_text: null }
	]);
	return { page, dialogs: new Dialogs(page.place, page.navigation, page.engine, page.session, page.chat, () => composer) };
}

const target = (dialogs: Dialogs, label: string) => dialogs.targets.find((listed) => listed.label === label)!;

beforeEach(() => {
	vi.spyOn(ServerApi, 'listChannels').mockImplementation(async (_token, id) => (id === 'w2' ? [release] : [general]));
	vi.spyOn(ServerApi, 'listMembers').mockResolvedValue([]);
	vi.spyOn(ServerApi, 'listRoles').mockResolvedValue([]);
	vi.spyOn(ServerApi, 'listNotifications').mockResolvedValue({ items: [], unread: 0 });
	vi.spyOn(ServerApi, 'getReadState').mockResolvedValue([]);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.mocked(sendMessage).mockReset());

describe('forwarding', () => {
	it('sends the forward, then the comment, and goes to a target in another workspace', async () => {
		const { page, dialogs } = openPage();
		dialogs.openForward(message);
		await vi.waitFor(() => expect(dialogs.targets.map((t) => t.label)).toEqual(['#general', '#release', 'Bob']));
		await dialogs.forwardMessage(dialogs.targets[1], 'see this');
		expect(vi.mocked(trackChannels)).toHaveBeenCalledWith([{ id: 'c2', workspace_id: 'w2', name: 'release', kind: 'standard' }]);
		expect(vi.mocked(sendMessage).mock.calls).toEqual([
			[
				'c2',
				{
					body: 'Stand-up at ten',
					forwarded_from: { message_id: 'm1', author_id: 'u-bob', author_name: 'Bob', created_at: '2026-01-05T09:00:00Z' }
				}
			],
			['c2', { body: 'see this' }]
		]);
		expect([dialogs.forwarding, dialogs.forwardBusy, page.place.workspace?.id, page.place.current?.id, page.place.view]).toEqual([null, false, 'w2', 'c2', 'ws']);
	});

	it('keeps the dialog with the error when the forward fails', async () => {
		const { dialogs } = openPage();
		vi.mocked(sendMessage).mockRejectedValueOnce(new Error('engine stopped'));
		dialogs.openForward(message);
		await dialogs.forwardMessage(target(dialogs, 'Bob'), 'hi');
		expect(vi.mocked(sendMessage)).toHaveBeenCalledOnce();
		expect([dialogs.forwarding?.id, dialogs.forwardError, dialogs.forwardBusy]).toEqual(['m1', 'engine stopped', false]);
	});

	it('closes and reports a failed comment without offering to forward again', async () => {
		const { page, dialogs } = openPage();
		vi.mocked(sendMessage).mockResolvedValueOnce().mockRejectedValueOnce(new Error('engine stopped'));
		dialogs.openForward(message);
		await dialogs.forwardMessage(target(dialogs, 'Bob'), 'hi');
		expect(vi.mocked(sendMessage)).toHaveBeenCalledTimes(2);
		expect([dialogs.forwarding, dialogs.forwardError, page.place.view, page.place.current?.id]).toEqual([null, '', 'dms', 'd1']);
		expect(dialogs.notice).toBe('Сообщение переслано, но комментарий не отправлен: engine stopped');
	});

	it('leaves a workspace whose list failed without targets and opens nothing for a message without an id', async () => {
		vi.mocked(ServerApi.listChannels).mockRejectedValue(new Error('500: down'));
		const { dialogs } = openPage();
		dialogs.openForward({ ...message, id: null });
		expect(dialogs.forwarding).toBeNull();
		dialogs.openForward(message);
		await vi.waitFor(() => expect(console.error).toHaveBeenCalledWith('channel list for forward failed', expect.anything()));
		expect(dialogs.targets.map((t) => t.label)).toEqual(['#general', 'Bob']);
	});
});

describe('creating a channel', () => {
	it('appends and opens the channel; a failed reconnect is reported, not thrown', async () => {
		const created: Channel = { id: 'c9', workspace_id: 'w1', name: 'ops', kind: 'private' };
		vi.spyOn(ServerApi, 'postChannel').mockResolvedValue(created);
		vi.mocked(connect).mockRejectedValueOnce(new Error('no engine'));
		const focus = vi.fn();
		const { page, dialogs } = openPage({ attachExternal: () => {}, focus });
		await dialogs.createChannel('ops', 'private');
		expect(ServerApi.postChannel).toHaveBeenCalledWith('tok', 'w1', 'ops', 'private');
		expect([page.place.channels.map((c) => c.id), page.place.current?.id]).toEqual([['c1', 'c9'], 'c9']);
		// The user goes on in the new channel's composer.
		expect(focus).toHaveBeenCalledOnce();
		expect(dialogs.notice).toBe('Канал #ops создан, но подключиться к нему не удалось: no engine');
	});
});

describe('adding a member', () => {
	it('adds to the workspace, then the channel, then reloads the members; a refusal goes to the dialog', async () => {
		const order: string[] = [];
		vi.spyOn(ServerApi, 'addWorkspaceMember').mockImplementation(async (...args) => void order.push(`ws ${args.slice(1)}`));
		vi.spyOn(ServerApi, 'addChannelMember').mockImplementation(async (...args) => void order.push(`channel ${args.slice(1)}`));
		vi.mocked(ServerApi.listMembers).mockImplementation(async () => (order.push('members'), []));
		const { dialogs } = openPage();
		const carol = { id: 'u-carol', username: 'carol', first_name: '', last_name: '', has_avatar: false, common_workspaces: [] };
		await dialogs.addMember(carol, false);
		expect(order).toEqual(['ws w1,u-carol', 'channel w1,c1,u-carol,false', 'members']);

		vi.mocked(ServerApi.addWorkspaceMember).mockRejectedValueOnce(new Error('403: not an admin'));
		await expect(dialogs.addMember(carol, true)).rejects.toThrow('403: not an admin');
	});
});

describe('sharing', () => {
	it('opens the target, puts the text in its draft and hands the files to the composer', async () => {
		installFakeShell({ shared_file_chunk: ({ length }) => btoa('x'.repeat(length as number)) });
		const attached: FileSource[][] = [];
		const { page, dialogs } = openPage({ attachExternal: (files) => attached.push(files), focus: () => {} });
		const payload = {
			files: [
				{ name: 'a.png', size: 3, mime: 'image/png', path: '/s/a.png' },
				{ name: 'b.zip', size: 5, mime: 'application/zip', path: '/s/b.zip' }
			],
			text: 'look'
		};
		installBridge('QueltSharing', { take: () => JSON.stringify(payload) });
		page.session.takeShare();
		expect(page.session.sharePayload).toEqual(payload);
		await dialogs.shareToTarget(target(dialogs, 'Bob'));
		expect([page.session.sharePayload, page.place.view, page.place.current?.id, page.chat.drafts.d1]).toEqual([null, 'dms', 'd1', 'look']);
		// Kept like any draft: a reload of the page still has it.
		expect(JSON.parse(localStorage.getItem('quelt.drafts')!)).toEqual({ 'u-alice': { d1: 'look' } });
		expect(attached[0].map((file) => [file.name, file.size, file instanceof File])).toEqual([
			['a.png', 3, true],
			['b.zip', 5, false]
		]);
		await dialogs.shareToTarget(dialogs.targets[0]);
		expect(attached).toHaveLength(1);
	});
});

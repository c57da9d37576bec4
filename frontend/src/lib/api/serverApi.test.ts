// @vitest-environment node
import { createHash } from 'node:crypto';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ALICE, reachAsBrowser, useFakeServer, type LoggedRequest } from '../testing/fakeServer';

const suite = useFakeServer();

type Api = (typeof import('./serverApi'))['ServerApi'];

/** How a call authenticates: the session's bearer token, none, or the JSON content type alone. */
type Auth = 'A' | '-' | 'json' | { bytes: string };

interface Row {
	name: string;
	call: (api: Api, token: string) => Promise<unknown>;
	method: string;
	path: string;
	/** The raw body as sent, keys in their order. */
	body?: string;
	auth: Auth;
	result?: (value: any) => void;
}

// The server goes by the content type alone.
const PNG = new Blob(['picture bytes'], { type: 'image/png' });
const FILE = new TextEncoder().encode('hello');
const FILE_SHA = createHash('sha256').update(FILE).digest('hex');

let api: Api;
let token: string;

async function signedIn() {
	vi.resetModules();
	api = (await import('./serverApi')).ServerApi;
	const session = await import('../session/authSession');
	const auth = await api.login(ALICE.email, ALICE.password);
	session.adoptSession(auth);
	token = auth.token;
	await suite.server.clearRequests();
}

async function lastRequest(): Promise<LoggedRequest> {
	return (await suite.server.requests()).at(-1)!;
}

function expectAuth(request: LoggedRequest, auth: Auth) {
	const { authorization, 'content-type': type } = request.headers;
	if (auth === '-') expect([authorization, type]).toEqual([undefined, undefined]);
	else if (auth === 'json') expect([authorization, type]).toEqual([undefined, 'application/json']);
	else expect([authorization, type]).toEqual([`Bearer ${token}`, auth === 'A' ? 'application/json' : auth.bytes]);
}

beforeEach(async () => {
	reachAsBrowser(suite.server);
	await signedIn();
});

const ROWS: Row[] = [
	{
		name: 'register, leaving out blank names',
		call: (a) => a.register({ email: 'dan@example.test', username: 'dan', password: 'dan-password', first_name: 'Dan', last_name: ' ', middle_name: '' }),
		method: 'POST', path: '/auth/register', auth: 'json',
		body: '{"email":"dan@example.test","username":"dan","password":"dan-password","first_name":"Dan"}',
		result: (v) => expect(v).toEqual({ email: 'dan@example.test' })
	},
	{
		name: 'resendCode', call: (a) => a.resendCode('carol@example.test'),
		method: 'POST', path: '/auth/resend-code', auth: 'json', body: '{"email":"carol@example.test"}',
		result: (v) => expect(v).toBeUndefined()
	},
	{
		name: 'usernameAvailable', call: (a) => a.usernameAvailable('alice'),
		method: 'GET', path: '/auth/username-available?username=alice', auth: '-',
		result: (v) => expect(v).toEqual({ available: false })
	},
	{
		name: 'usernameAvailable with a name to encode, refused as the plain error',
		call: (a) => a.usernameAvailable('Dan Ü&x').catch((error: Error) => error.message),
		method: 'GET', path: '/auth/username-available?username=Dan%20%C3%9C%26x', auth: '-',
		result: (v) => expect(v).toBe('400: {"error":"username must be 3-32 characters: a-z, 0-9, _","code":"bad_request"}')
	},
	{
		name: 'getMe', call: (a, t) => a.getMe(t), method: 'GET', path: '/users/me', auth: 'A',
		result: (v) => expect(v).toMatchObject({ id: 'u-alice', username: 'alice', has_avatar: false })
	},
	{
		name: 'updateMe with a presence', call: (a, t) => a.updateMe(t, { presence_mode: 'dnd' }),
		method: 'PATCH', path: '/users/me', auth: 'A', body: '{"presence_mode":"dnd"}',
		result: (v) => expect(v.presence_mode).toBe('dnd')
	},
	{
		name: 'updateMe clearing the status', call: (a, t) => a.updateMe(t, { clear_status: true }),
		method: 'PATCH', path: '/users/me', auth: 'A', body: '{"clear_status":true}'
	},
	{
		name: 'updateMe with a status, keys in order',
		call: (a, t) => a.updateMe(t, { status_expires_at: '2099-03-08T10:00:00.000Z', status_text: 'Отпуск', status_emoji: '🌴' } as never),
		method: 'PATCH', path: '/users/me', auth: 'A', body: '{"status_emoji":"🌴","status_text":"Отпуск","status_expires_at":"2099-03-08T10:00:00.000Z"}',
		result: (v) => expect(v.status_text).toBe('Отпуск')
	},
	{
		name: 'updateMe with a status that never expires sends no expiry key',
		call: (a, t) => a.updateMe(t, { status_emoji: '🤒', status_text: 'Болею' }),
		method: 'PATCH', path: '/users/me', auth: 'A', body: '{"status_emoji":"🤒","status_text":"Болею"}',
		result: (v) => expect(v.status_text).toBe('Болею')
	},
	{
		name: 'uploadAvatar', call: (a, t) => a.uploadAvatar(t, PNG), method: 'PUT', path: '/users/me/avatar',
		body: 'picture bytes', auth: { bytes: 'image/png' }
	},
	{ name: 'deleteAvatar', call: (a, t) => a.deleteAvatar(t), method: 'DELETE', path: '/users/me/avatar', auth: 'A' },
	{
		name: 'listSessions', call: (a, t) => a.listSessions(t), method: 'GET', path: '/users/me/sessions', auth: 'A',
		result: (v) => expect([v.sessions.length, v.sessions[0].current, v.inactive_ttl_days]).toEqual([1, true, 30])
	},
	{
		name: 'terminateSession, an unknown one counting as done', call: (a, t) => a.terminateSession(t, 's-gone/1'),
		method: 'DELETE', path: '/users/me/sessions/s-gone%2F1', auth: 'A', result: (v) => expect(v).toBeUndefined()
	},
	{
		name: 'terminateOtherSessions', call: (a, t) => a.terminateOtherSessions(t), method: 'DELETE',
		path: '/users/me/sessions', auth: 'A', result: (v) => expect(v).toEqual({ terminated: 0 })
	},
	{
		name: 'listWorkspaces', call: (a, t) => a.listWorkspaces(t), method: 'GET', path: '/workspaces', auth: 'A',
		result: (v) => expect(v).toMatchObject([{ id: 'w-acme', name: 'Acme', color: '#4f7cff', has_logo: false }])
	},
	{
		name: 'createWorkspace',
		call: (a, t) => a.createWorkspace(t, { invites: ['bob'], color: '#112233', slug: 'novaya', name: 'Новая' }),
		method: 'POST', path: '/workspaces', auth: 'A', body: '{"name":"Новая","slug":"novaya","color":"#112233","invites":["bob"]}',
		result: (v) => expect(v).toMatchObject({ name: 'Новая', has_logo: false })
	},
	{
		name: 'uploadWorkspaceLogo', call: (a, t) => a.uploadWorkspaceLogo(t, 'w-acme', PNG), method: 'PUT',
		path: '/workspaces/w-acme/logo', body: 'picture bytes', auth: { bytes: 'image/png' }
	},
	{
		name: 'listMembers', call: (a, t) => a.listMembers(t, 'w-acme'), method: 'GET', path: '/workspaces/w-acme/members',
		auth: 'A', result: (v) => expect(v.map((m: { username: string }) => m.username).sort()).toEqual(['alice', 'bob'])
	},
	{
		name: 'addWorkspaceMember', call: (a, t) => a.addWorkspaceMember(t, 'w-acme', 'u-carol'), method: 'POST',
		path: '/workspaces/w-acme/members', auth: 'A', body: '{"user_id":"u-carol"}'
	},
	{
		name: 'listRoles', call: (a, t) => a.listRoles(t, 'w-acme'), method: 'GET', path: '/workspaces/w-acme/roles', auth: 'A',
		result: (v) => expect(v).toEqual([{ name: 'devs', mentionable_by: 'everyone' }])
	},
	{
		name: 'searchUsers, the query encoded', call: (a, t) => a.searchUsers(t, 'bo b'), method: 'GET',
		path: '/users/search?q=bo%20b', auth: 'A'
	},
	{
		name: 'listChannels', call: (a, t) => a.listChannels(t, 'w-acme'), method: 'GET', path: '/workspaces/w-acme/channels',
		auth: 'A', result: (v) => expect(v.map((c: { id: string }) => c.id)).toContain('c-news')
	},
	{
		name: 'postChannel', call: (a, t) => a.postChannel(t, 'w-acme', 'ops', 'private'), method: 'POST',
		path: '/workspaces/w-acme/channels', auth: 'A', body: '{"name":"ops","kind":"private"}',
		result: (v) => expect(v).toMatchObject({ workspace_id: 'w-acme', name: 'ops', kind: 'private' })
	},
	{
		name: 'addChannelMember', call: (a, t) => a.addChannelMember(t, 'w-acme', 'c-private', 'u-bob', false), method: 'POST',
		path: '/workspaces/w-acme/channels/c-private/members', auth: 'A', body: '{"user_id":"u-bob","can_post":false}'
	},
	{
		name: 'getChannelLocation', call: (a, t) => a.getChannelLocation(t, 'c-general'), method: 'GET',
		path: '/channels/c-general/locate', auth: 'A', result: (v) => expect(v).toMatchObject({ kind: 'standard', workspace_id: 'w-acme' })
	},
	{
		name: 'listDms', call: (a, t) => a.listDms(t), method: 'GET', path: '/dms', auth: 'A',
		result: (v) => expect(v).toMatchObject([{ channel_id: 'd-alice-bob', other: { username: 'bob' } }])
	},
	{
		name: 'postDm', call: (a, t) => a.postDm(t, 'bob'), method: 'POST', path: '/dms', auth: 'A', body: '{"username":"bob"}',
		result: (v) => expect(v.channel_id).toBe('d-alice-bob')
	},
	{
		name: 'listThreads', call: (a, t) => a.listThreads(t, 'w-acme', 'c-general'), method: 'GET',
		path: '/workspaces/w-acme/channels/c-general/threads', auth: 'A', result: (v) => expect(v).toEqual([])
	},
	{
		name: 'postThread', call: (a, t) => a.postThread(t, 'w-acme', 'c-general', 'm-g1'), method: 'POST',
		path: '/workspaces/w-acme/channels/c-general/threads', auth: 'A', body: '{"root_message_id":"m-g1"}',
		result: (v) => expect(v).toMatchObject({ parent_channel_id: 'c-general', root_message_id: 'm-g1' })
	},
	{
		name: 'postReaction', call: (a, t) => a.postReaction(t, 'c-general', 'm-g1', '👍'), method: 'POST',
		path: '/channels/c-general/messages/m-g1/reactions', auth: 'A', body: '{"emoji":"👍"}'
	},
	{
		name: 'listReactions', call: (a, t) => a.listReactions(t, 'c-general'), method: 'GET', path: '/channels/c-general/reactions',
		auth: 'A', result: (v) => expect(v).toEqual([])
	},
	{
		name: 'setPinnedMessage', call: (a, t) => a.setPinnedMessage(t, 'c-general', 'm-g1'), method: 'PUT',
		path: '/channels/c-general/pin', auth: 'A', body: '{"message_id":"m-g1"}'
	},
	{
		name: 'setPinnedMessage unpinning', call: (a, t) => a.setPinnedMessage(t, 'c-general', null), method: 'PUT',
		path: '/channels/c-general/pin', auth: 'A', body: '{"message_id":null}'
	},
	{
		name: 'setChannelMuted', call: (a, t) => a.setChannelMuted(t, 'c-general', true), method: 'PUT',
		path: '/channels/c-general/settings', auth: 'A', body: '{"muted":true}'
	},
	{
		name: 'setChannelPinned', call: (a, t) => a.setChannelPinned(t, 'c-general', false), method: 'PUT',
		path: '/channels/c-general/settings', auth: 'A', body: '{"pinned":false}'
	},
	{
		name: 'getReadState', call: (a, t) => a.getReadState(t), method: 'GET', path: '/read-state', auth: 'A',
		result: (v) => expect(v).toEqual([{ channel_id: 'c-general', last_read_seq: 1 }])
	},
	{
		name: 'listNotifications', call: (a, t) => a.listNotifications(t), method: 'GET', path: '/notifications', auth: 'A',
		result: (v) => expect(v).toEqual({ items: [], unread: 0 })
	},
	{
		name: 'listNotifications of mentions', call: (a, t) => a.listNotifications(t, true), method: 'GET',
		path: '/notifications?only=mentions', auth: 'A'
	},
	{
		name: 'postNotificationsRead of ids', call: (a, t) => a.postNotificationsRead(t, { ids: ['n-1', 'n-2'] }), method: 'POST',
		path: '/notifications/read', auth: 'A', body: '{"ids":["n-1","n-2"]}', result: (v) => expect(v).toBe(0)
	},
	{
		name: 'postNotificationsRead of a channel', call: (a, t) => a.postNotificationsRead(t, { channel_id: 'c-general' }),
		method: 'POST', path: '/notifications/read', auth: 'A', body: '{"channel_id":"c-general"}'
	},
	{
		name: 'registerPushDevice', call: (a, t) => a.registerPushDevice(t, 'push-1', 'web'), method: 'POST',
		path: '/notifications/devices', auth: 'A', body: '{"token":"push-1","platform":"web"}'
	},
	{
		name: 'unregisterPushDevice', call: (a, t) => a.unregisterPushDevice(t, 'push-1'), method: 'DELETE',
		path: '/notifications/devices', auth: 'A', body: '{"token":"push-1"}'
	},
	{
		name: 'createUpload',
		call: (a, t) => a.createUpload(t, { kind: 'file', channel_id: 'c-general', sha256: FILE_SHA, mime: 'text/plain', size: 5, filename: 'a.txt' }),
		method: 'POST', path: '/uploads', auth: 'A',
		body: `{"filename":"a.txt","size":5,"mime":"text/plain","sha256":"${FILE_SHA}","channel_id":"c-general","kind":"file"}`,
		result: (v) => expect(v).toEqual({ upload_id: expect.stringMatching(/^up-/), received: [] })
	},
	{
		name: 'cancelUpload, an unknown one counting as done', call: (a, t) => a.cancelUpload(t, 'up-none'), method: 'DELETE',
		path: '/uploads/up-none', auth: 'A', result: (v) => expect(v).toBeUndefined()
	},
	{
		name: 'listStickerPacks', call: (a, t) => a.listStickerPacks(t, 'w-acme'), method: 'GET', path: '/workspaces/w-acme/sticker-packs',
		auth: 'A', result: (v) => expect(v).toMatchObject([{ id: 'p-basic', title: 'Basic', stickers: [{ id: 's-sun' }, { id: 's-leaf' }] }])
	},
	{ name: 'listFavorites', call: (a, t) => a.listFavorites(t), method: 'GET', path: '/me/favorites', auth: 'A' },
	{
		name: 'listFavorites of stickers', call: (a, t) => a.listFavorites(t, 'sticker'), method: 'GET',
		path: '/me/favorites?kind=sticker', auth: 'A', result: (v) => expect(v).toEqual([])
	},
	{
		name: 'addFavoriteSticker', call: (a, t) => a.addFavoriteSticker(t, 's-sun'), method: 'POST', path: '/me/favorites',
		auth: 'A', body: '{"kind":"sticker","sticker_id":"s-sun"}'
	},
	{
		name: 'searchMessages with every option, form-encoded',
		call: (a, t) => a.searchMessages(t, 'stand up&', { limit: 5, beforeSeq: 10, channelId: 'c-general' }),
		method: 'GET', path: '/search/messages?q=stand+up%26&channel_id=c-general&before_seq=10&limit=5', auth: 'A'
	},
	{
		name: 'searchMessages with the query alone', call: (a, t) => a.searchMessages(t, 'Stand'), method: 'GET',
		path: '/search/messages?q=Stand', auth: 'A', result: (v) => expect(v).toMatchObject([{ message_id: 'm-g3', seq: 3 }])
	}
];

describe('ServerApi requests', () => {
	it.each(ROWS)('$name', async (row) => {
		const value = await row.call(api, token);
		const request = await lastRequest();
		expect([request.method, request.path, request.body]).toEqual([row.method, row.path, row.body ?? '']);
		expectAuth(request, row.auth);
		expect(await suite.server.requests()).toHaveLength(1);
		row.result?.(value);
	});

	it('sends login and code verification with the device report, keys in order', async () => {
		const { getDeviceReport } = await import('../device/deviceReport');
		const device = JSON.stringify(await getDeviceReport());
		await api.login(ALICE.email, ALICE.password);
		const login = await lastRequest();
		expect(login.body).toBe(`{"email":"${ALICE.email}","password":"${ALICE.password}","device":${device}}`);
		expectAuth(login, 'json');

		await suite.server.setEmailCode('123456');
		await api.register({ email: 'dan@example.test', username: 'dan', password: 'dan-password' });
		const auth = await api.verifyCode('dan@example.test', '123456');
		expect((await lastRequest()).body).toBe(`{"email":"dan@example.test","code":"123456","device":${device}}`);
		expect(auth).toMatchObject({ token: expect.any(String), user: { username: 'dan' } });
	});

	it('raises EmailNotVerified with the typed address for an unverified account', async () => {
		const error = await api.login('carol@example.test', 'carol-password').catch((e: unknown) => e);
		expect(error).toBeInstanceOf((await import('./account')).EmailNotVerified);
		expect(error).toMatchObject({ message: 'email_not_verified', email: 'carol@example.test' });
	});

	it.each<[string, number, unknown, string]>([
		['another 403', 403, { code: 'banned' }, '403: {"code":"banned"}'],
		['a 403 that is not JSON', 403, 'nope', '403: "nope"'],
		['wrong credentials', 401, undefined, '401: {"error":"unauthorized"}']
	])('raises the plain error for %s at login', async (_name, status, body, message) => {
		await suite.server.forceNext({ path: '/auth/login', status, body });
		await expect(api.login(ALICE.email, 'wrong')).rejects.toThrow(new Error(message));
	});

	it('gives the retry delay of a refused upload as an HttpError', async () => {
		await suite.server.forceNext({ path: '/uploads', status: 429, headers: { 'retry-after': '7' } });
		const upload = { filename: 'a.txt', size: 5, mime: 'text/plain', sha256: FILE_SHA, channel_id: 'c-general', kind: 'file' };
		await expect(api.createUpload(token, upload)).rejects.toMatchObject({
			name: 'HttpError',
			status: 429,
			retryAfterSecs: 7,
			message: '429: {"error":"too many requests"}'
		});
		await suite.server.forceNext({ path: '/uploads', status: 503, headers: { 'retry-after': 'Wed, 21 Oct 2015 07:28:00 GMT' } });
		await expect(api.createUpload(token, upload)).rejects.toMatchObject({ status: 503, retryAfterSecs: undefined });
	});

	it.each<[string, (a: Api, t: string) => Promise<unknown>, string]>([
		['terminateSession', (a, t) => a.terminateSession(t, 's-x'), '/users/me/sessions/s-x'],
		['cancelUpload', (a, t) => a.cancelUpload(t, 'up-x'), '/uploads/up-x']
	])('lets %s fail on refusals other than 404', async (_name, call, path) => {
		await suite.server.forceNext({ path, status: 500 });
		await expect(call(api, token)).rejects.toThrow(new Error('500: {"error":"internal error"}'));
	});

	it('runs an upload to its attachment and the attachment link', async () => {
		const start = (await api.createUpload(token, {
			filename: 'a.txt', size: 5, mime: 'text/plain', sha256: FILE_SHA, channel_id: 'c-general', kind: 'file'
		})) as { upload_id: string };
		await api.putUploadChunk(token, start.upload_id, 1, FILE);
		const chunk = await lastRequest();
		expect([chunk.method, chunk.path, chunk.body]).toEqual(['PUT', `/uploads/${start.upload_id}/chunks/1`, 'hello']);
		expectAuth(chunk, { bytes: 'application/octet-stream' });

		const done = await api.completeUpload(token, start.upload_id);
		const complete = await lastRequest();
		expect([complete.method, complete.path, complete.body]).toEqual(['POST', `/uploads/${start.upload_id}/complete`, '']);
		expect(done).toEqual({ attachment_id: expect.stringMatching(/^a-/), status: 'ready' });

		const link = await api.getAttachmentLink(token, done.attachment_id);
		expect((await lastRequest()).path).toBe(`/attachments/${done.attachment_id}/link`);
		expect(link.url).toMatch(new RegExp(`^/files/${done.attachment_id}\\?`));
		await expect(api.getAttachmentLink(token, done.attachment_id, 'thumb')).rejects.toMatchObject({ status: 404 });
		expect((await lastRequest()).path).toBe(`/attachments/${done.attachment_id}/link?variant=thumb`);
	});

	it('marks all notifications read and gives the new unread count', async () => {
		await suite.server.forceNext({ path: '/notifications/read', status: 200, body: { unread: 4 } });
		expect(await api.postNotificationsRead(token, { all: true })).toBe(4);
		expect((await lastRequest()).body).toBe('{"all":true}');
	});

	it('fetches a sticker into an object URL', async () => {
		const made = vi.fn((_blob: Blob) => 'blob:sticker');
		vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: made }));
		expect(await api.stickerSrc(token, 's-sun')).toBe('blob:sticker');
		const request = await lastRequest();
		expect([request.method, request.path]).toEqual(['GET', '/stickers/s-sun/content']);
		expectAuth(request, 'A');
		expect(made.mock.calls[0][0].size).toBeGreaterThan(0);
	});
});

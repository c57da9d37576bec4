import { describe, expect, it } from 'vitest';
import type { Channel, Conversation, Workspace } from '../api/records';
import { bannerOf } from './banner';
import { historyRule, listedOverlays, type Overlay } from './overlays';
import { dmToShow, restoredChannel, restorePlace } from './restorePlace';
import { shortcutOf } from './shortcuts';
import type { StoredPlace } from './storedPlace';

const ws = (id: string) => ({ id, name: id, has_logo: false }) as Workspace;
const dm = (id: string) => ({ channel_id: id }) as Conversation;
const channel = (id: string) => ({ id }) as Channel;
const stored = (place: Partial<StoredPlace>): StoredPlace => ({ workspaceId: null, channelId: null, dmId: null, view: null, ...place });

describe('restorePlace', () => {
	it.each([
		{
			name: 'the stored workspace and conversation',
			place: { workspaceId: 'w2', dmId: 'd2', view: 'ws' },
			workspaces: ['w1', 'w2'], dms: ['d1', 'd2'],
			expected: { workspace: 'w2', dmId: 'd2', showDms: false }
		},
		{
			name: 'a vanished workspace falls back to the first',
			place: { workspaceId: 'gone' },
			workspaces: ['w1', 'w2'], dms: [],
			expected: { workspace: 'w1', dmId: null, showDms: false }
		},
		{
			name: 'a vanished conversation is not taken',
			place: { dmId: 'gone', view: 'dms' },
			workspaces: ['w1'], dms: ['d1'],
			expected: { workspace: 'w1', dmId: null, showDms: true }
		},
		{
			name: 'no workspaces lands in the conversations even with the view "ws" stored',
			place: { workspaceId: 'w1', view: 'ws' },
			workspaces: [], dms: ['d1'],
			expected: { workspace: null, dmId: null, showDms: true }
		},
		{
			name: 'nothing stored: the first workspace',
			place: {},
			workspaces: ['w1'], dms: ['d1'],
			expected: { workspace: 'w1', dmId: null, showDms: false }
		}
	])('$name', ({ place, workspaces, dms, expected }) => {
		const restored = restorePlace(stored(place), workspaces.map(ws), dms.map(dm));
		expect({ ...restored, workspace: restored.workspace?.id ?? null }).toEqual(expected);
	});

	it.each([
		[['c1', 'c2'], 'c2', 'c2'],
		[['c1', 'c2'], 'elsewhere', null],
		[['c1'], null, null]
	])('among %j the stored channel %j gives %j', (channels, storedId, expected) => {
		expect(restoredChannel(channels.map(channel), storedId)?.id ?? null).toBe(expected);
	});

	it.each([
		[['d1', 'd2'], 'd2', 'd2'],
		[['d1', 'd2'], 'gone', 'd1'],
		[[], 'gone', null]
	])('showing %j with the last conversation %j opens %j', (dms, last, expected) => {
		expect(dmToShow(dms.map(dm), last)?.channel_id ?? null).toBe(expected);
	});
});

describe('historyRule', () => {
	it.each<{ name: string; listed: Overlay[]; pushes: number; expected: { pushes: number; close: Overlay[] } }>([
		{ name: 'a push just made changes nothing', listed: ['drawer'], pushes: 1, expected: { pushes: 1, close: [] } },
		{ name: 'Back from drawer+search closes the search', listed: ['drawer'], pushes: 2,
			expected: { pushes: 1, close: ['thread', 'search'] } },
		{ name: 'Back again closes the drawer', listed: [], pushes: 1, expected: { pushes: 0, close: ['drawer', 'thread', 'search'] } },
		{ name: 'Back over two entries at once', listed: [], pushes: 2, expected: { pushes: 0, close: ['drawer', 'thread', 'search'] } },
		{ name: 'an entry listing more than counted (forward) closes nothing', listed: ['drawer', 'search'], pushes: 0,
			expected: { pushes: 0, close: [] } }
	])('$name', ({ listed, pushes, expected }) => expect(historyRule(listed, pushes)).toEqual(expected));

	it.each([
		[null, []],
		['text', []],
		[{ overlays: 'drawer' }, []],
		[{ overlays: ['drawer', 'popup', 7, 'search'] }, ['drawer', 'search']]
	])('the state %j lists %j', (state, list) => expect(listedOverlays(state)).toEqual(list));
});

describe('bannerOf', () => {
	it.each([
		{ connected: true, online: true, loading: false, reconnected: false, shown: null },
		{ connected: true, online: true, loading: false, reconnected: true, shown: 'Снова на связи' },
		{ connected: true, online: true, loading: true, reconnected: true, shown: 'Снова на связи' },
		{ connected: false, online: true, loading: false, reconnected: false, shown: 'Подключаемся…' },
		{ connected: false, online: false, loading: false, reconnected: false, shown: 'Нет сети' },
		{ connected: false, online: false, loading: true, reconnected: false, shown: null },
		{ connected: false, online: true, loading: true, reconnected: true, shown: null }
	])('connected $connected, online $online, loading $loading, reconnected $reconnected', (c) => {
		expect(bannerOf(c.connected, c.online, c.loading, c.reconnected)?.text ?? null).toBe(c.shown);
	});
});

describe('shortcutOf', () => {
	it.each([
		[{ key: 'k', ctrlKey: true, metaKey: false }, 'switcher'],
		[{ key: 'K', ctrlKey: false, metaKey: true }, 'switcher'],
		[{ key: 'F', ctrlKey: true, metaKey: false }, 'search'],
		[{ key: 'f', ctrlKey: false, metaKey: false }, null],
		[{ key: 'j', ctrlKey: true, metaKey: false }, null]
	])('%j is %j', (event, shortcut) => expect(shortcutOf(event)).toBe(shortcut));
});

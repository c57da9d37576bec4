import { describe, expect, it } from 'vitest';
import type { Channel, Conversation, Workspace } from '../api/records';
import { dmToShow, restoredChannel, restorePlace } from './restorePlace';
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

import { describe, expect, it } from 'vitest';
import type { Conversation, Member, Profile } from '../api/records';
import { authorMap } from './chats';

const person = (username: string, has_avatar = false) => ({ username, first_name: username.toUpperCase(), last_name: '', has_avatar });

describe('authorMap', () => {
	it('takes the members, the peers and the user, whose entry carries the avatar version', () => {
		const members = [{ user_id: 'u-a', ...person('anna') }, { user_id: 'u-me', ...person('me') }] as Member[];
		const dms = [{ channel_id: 'd1', other: { user_id: 'u-b', ...person('boris', true) } }] as Conversation[];
		const me = { id: 'u-me', ...person('me', true) } as Profile;
		expect(authorMap(members, dms, me, 3)).toEqual({
			'u-a': { ...person('anna'), avatar_version: 0 },
			'u-b': { ...person('boris', true), avatar_version: 0 },
			'u-me': { ...person('me', true), avatar_version: 3 }
		});
	});
});

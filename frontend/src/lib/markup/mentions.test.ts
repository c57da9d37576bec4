import { describe, expect, it } from 'vitest';
import { highlightMentions, mentionTargets } from './mentions';

const context = { known: new Set(['bob', 'анна', 'dev-team']), self: 'Анна' };

describe('highlightMentions', () => {
	it.each([
		['@bob', '<span class="mention">@bob</span>'],
		['@Bob!', '<span class="mention">@Bob</span>!'],
		['@анна', '<span class="mention mention-self">@анна</span>'],
		['(@dev-team)', '(<span class="mention">@dev-team</span>)'],
		['@bobby', '@bobby'],
		['x@bob', 'x@bob'],
		['_@bob', '_@bob'],
		['@@bob', '@@bob'],
		['ё@bob', 'ё<span class="mention">@bob</span>'],
		['<b>@bob</b>', '<b><span class="mention">@bob</span></b>'],
		['<code>@bob</code> @bob', '<code>@bob</code> <span class="mention">@bob</span>'],
		['<code><b>@bob</b></code>', '<code><b>@bob</b></code>'],
		['<a href="http://x/@bob">go</a>', '<a href="http://x/@bob">go</a>'],
		['<a href="http://a<code>b</code>/ @bob">go</a> @bob', '<a href="http://a<code>b</code>/ @bob">go</a> <span class="mention">@bob</span>']
	])('%s', (html, expected) => {
		expect(highlightMentions(html, context)).toBe(expected);
	});

	it('changes nothing without a context', () => {
		expect(highlightMentions('@bob', null)).toBe('@bob');
		expect(highlightMentions('@bob', undefined)).toBe('@bob');
	});
});

describe('mentionTargets', () => {
	const self = { id: 'u1', username: 'Anna' };
	const members = [
		{ user_id: 'u1', username: 'Anna', first_name: 'Анна', last_name: null },
		{ user_id: 'u3', username: 'zed', first_name: '', last_name: '' },
		{ user_id: 'u2', username: 'bob', first_name: 'Боб', last_name: 'Смит' }
	];
	const roles = [
		{ name: 'admins', mentionable_by: 'everyone' },
		{ name: 'hidden', mentionable_by: 'nobody' },
		{ name: 'Devs', mentionable_by: 'admins' }
	];

	it('offers the other members and the mentionable roles, sorted by name', () => {
		const { targets, context } = mentionTargets(self, null, members, roles);
		expect(targets).toEqual([
			{ name: 'admins', kind: 'role' },
			{ name: 'bob', kind: 'user', display: 'Боб Смит' },
			{ name: 'Devs', kind: 'role' },
			{ name: 'zed', kind: 'user', display: '@zed' }
		]);
		expect(context).toEqual({ known: new Set(['admins', 'bob', 'devs', 'zed', 'anna']), self: 'Anna' });
	});

	it('offers nothing in a direct conversation', () => {
		expect(mentionTargets(self, { username: 'bob' }, members, roles)).toEqual({ targets: [], context: null });
	});
});

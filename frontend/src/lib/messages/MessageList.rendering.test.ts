// A state re-renders only the rows whose message changed: every other row keeps its markup.
import { render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useFixedClock } from '../format/fixedClock';
import { renderMarkdown } from '../markup/renderMarkdown';
import type { Message } from '../realtime/snapshot';
import FeedHarness, { Feed } from './FeedHarness.svelte';
import { message } from './testing';

vi.mock('../engine/client', () => ({ retryPending: vi.fn(async () => {}) }));
vi.mock('../markup/renderMarkdown', async (original) => {
	const real = await original<typeof import('../markup/renderMarkdown')>();
	return { ...real, renderMarkdown: vi.fn(real.renderMarkdown) };
});

useFixedClock('2024-03-06T15:00:00+03:00');

const person = { username: 'bob', first_name: '', last_name: '', has_avatar: false, avatar_version: 0 };
const authors = () => ({ 'u-alice': { ...person, username: 'alice' }, 'u-bob': person });
/** The list as the next state brings it: every message a new object, equal to the one before. */
const anew = (messages: Message[]) => messages.map((held) => structuredClone(held));

beforeEach(() => {
	vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
	Element.prototype.scrollIntoView = vi.fn();
});
afterEach(() => document.body.replaceChildren());

describe('MessageList work per state', () => {
	it.each<[string, (feed: Feed) => void, string[]]>([
		['an equal state', (feed) => (feed.messages = anew(feed.messages)), []],
		['new author records', (feed) => (feed.authors = authors()), []],
		['a read mark moving', (feed) => (feed.readSeq = feed.messages.at(-1)!.seq), []],
		['a new last message', (feed) => (feed.messages = [...anew(feed.messages), message({ body: 'new' })]), ['new']],
		[
			'an edit of one message',
			(feed) =>
				(feed.messages = anew(feed.messages).map((held, i) =>
					i === 3 ? { ...held, body: 'edited', edited_at: '2024-03-06T10:00:00Z' } : held
				)),
			['edited']
		]
	])('%s renders the markup of the changed rows only', async (_name, change, rendered) => {
		const feed = new Feed();
		feed.authors = authors();
		feed.messages = Array.from({ length: 30 }, (_, i) => message({ author_id: i % 2 ? 'u-alice' : 'u-bob' }));
		const { container } = render(FeedHarness, { feed });
		await vi.waitFor(() => expect(container.querySelectorAll('[data-mid]')).toHaveLength(30));
		vi.mocked(renderMarkdown).mockClear();
		change(feed);
		flushSync();
		expect(vi.mocked(renderMarkdown).mock.calls.map(([body]) => body)).toEqual(rendered);
	});
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServerApi } from '../api/serverApi';
import type { Person } from '../api/records';
import { PeopleSearch } from './peopleSearch.svelte';

const bob: Person = { id: 'u-bob', username: 'bob', first_name: 'Bob', last_name: '', has_avatar: false, common_workspaces: [] };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('people search', () => {
	it('asks once, 250 ms after the last change, and only for two characters or more', async () => {
		const search = vi.spyOn(ServerApi, 'searchUsers').mockResolvedValue([bob]);
		const people = new PeopleSearch(() => 'tok');
		people.update('b');
		await vi.advanceTimersByTimeAsync(1000);
		expect(search).not.toHaveBeenCalled();
		people.update('bo');
		await vi.advanceTimersByTimeAsync(200);
		people.update('@bob');
		await vi.advanceTimersByTimeAsync(249);
		expect(search).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1);
		expect(search.mock.calls).toEqual([['tok', '@bob']]);
		expect([people.hits, people.searched]).toEqual([[bob], '@bob']);

		people.update('b');
		expect([people.hits, people.searched]).toEqual([[], null]);
	});

	it('empties the hits on a failure and drops an answer overtaken by a newer query', async () => {
		let answer: (hits: Person[]) => void = () => {};
		vi.spyOn(ServerApi, 'searchUsers')
			.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
			.mockRejectedValueOnce(new Error('500: down'));
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const people = new PeopleSearch(() => 'tok');
		people.update('bob');
		await vi.advanceTimersByTimeAsync(250);
		people.update('bobby');
		await vi.advanceTimersByTimeAsync(250);
		answer([bob]);
		await vi.advanceTimersByTimeAsync(0);
		expect([people.hits, people.searched]).toEqual([[], 'bobby']);
	});
});

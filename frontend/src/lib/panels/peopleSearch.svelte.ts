// The people search behind the conversation panel and the add-member dialog: the server is
// asked 250 ms after the last keystroke, and only queries of two characters or more go out.
import { ServerApi } from '../api/serverApi';
import type { Person } from '../api/records';

export const SEARCH_DELAY_MS = 250;
const SHORTEST_QUERY = 2;

export class PeopleSearch {
	hits = $state<Person[]>([]);
	/** The query the hits answer, once the server has answered it. */
	searched = $state<string | null>(null);
	private pending: ReturnType<typeof setTimeout> | null = null;
	// Raised by every new query, so that an answer to an older one is dropped.
	private generation = 0;

	constructor(private readonly token: () => string) {}

	/** A new query: the pending one is cancelled, a short one clears the hits. */
	update(query: string): void {
		this.cancel();
		const generation = ++this.generation;
		if (query.length < SHORTEST_QUERY) {
			this.hits = [];
			this.searched = null;
			return;
		}
		this.pending = setTimeout(async () => {
			this.pending = null;
			let hits: Person[] = [];
			try {
				hits = await ServerApi.searchUsers(this.token(), query);
			} catch (error) {
				console.error('people search failed', error);
			}
			if (generation !== this.generation) return;
			this.hits = hits;
			this.searched = query;
		}, SEARCH_DELAY_MS);
	}

	cancel(): void {
		if (this.pending !== null) clearTimeout(this.pending);
		this.pending = null;
	}
}

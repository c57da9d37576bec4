// A browser-mode server for component tests: each "METHOD /path" answers from its handler
// (which may hold its reply back), and every request is recorded with its parsed JSON body.
import { vi } from 'vitest';

export interface SentRequest {
	method: string;
	path: string;
	body: unknown;
}

export type Answer = (request: SentRequest) => Response | Promise<Response>;

export function answerFetch(routes: Record<string, Answer>): SentRequest[] {
	const sent: SentRequest[] = [];
	vi.stubGlobal(
		'fetch',
		vi.fn(async (path: string, init: RequestInit = {}) => {
			const method = init.method ?? 'GET';
			const request = { method, path, body: typeof init.body === 'string' ? JSON.parse(init.body) : null };
			sent.push(request);
			const route = routes[`${method} ${path.split('?')[0]}`];
			return route ? route(request) : new Response('{"error":"not found"}', { status: 404 });
		})
	);
	return sent;
}

/** A reply the test releases when it chooses. */
export function heldReply(): { answer: Answer; release(reply: Response): void } {
	let release: (reply: Response) => void = () => {};
	const reply = new Promise<Response>((resolve) => (release = resolve));
	return { answer: () => reply, release: (r) => release(r) };
}

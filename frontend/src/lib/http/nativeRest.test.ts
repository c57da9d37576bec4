import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../testing/fakeShell';
import { nativeRest } from './nativeRest';

interface SentRequest {
	method: string;
	path: string;
	headers: [string, string][];
	body: string | null;
}

function hostReplying(reply: unknown) {
	const sent: SentRequest[] = [];
	installFakeShell({
		rest_request: ({ request }) => {
			sent.push(request as SentRequest);
			return reply;
		}
	});
	return sent;
}

const base64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));

describe('nativeRest request', () => {
	const bigger = new Uint8Array([9, 1, 2, 3, 9]).buffer;
	it.each<[string, BodyInit | undefined, string | null]>([
		['no body', undefined, null],
		['text as UTF-8', 'привет', btoa(unescape(encodeURIComponent('привет')))],
		['a Blob', new Blob([new Uint8Array([1, 2, 3])]), base64([1, 2, 3])],
		['an ArrayBuffer', new Uint8Array([4, 5]).buffer, base64([4, 5])],
		['exactly the bytes a Uint8Array views', new Uint8Array(bigger, 1, 3), base64([1, 2, 3])],
		['exactly the bytes a DataView views', new DataView(bigger, 2, 2), base64([2, 3])]
	])('sends %s', async (_name, body, expected) => {
		const sent = hostReplying({ status: 200, headers: [], body: '' });
		await nativeRest('/x', { method: 'POST', body });
		expect(sent[0].body).toBe(expected);
	});

	it('encodes bodies larger than one conversion slice without loss', async () => {
		const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7) % 256);
		const sent = hostReplying({ status: 200, headers: [], body: '' });
		await nativeRest('/upload', { method: 'PUT', body: bytes });
		expect(Uint8Array.from(atob(sent[0].body!), (c) => c.charCodeAt(0))).toEqual(bytes);
	});

	it('lists headers lower-cased, sorted and combined, and defaults the method to GET', async () => {
		const sent = hostReplying({ status: 200, headers: [], body: '' });
		const headers = new Headers([
			['X-B', '2'],
			['Accept', 'a'],
			['x-b', '3']
		]);
		await nativeRest('/h?q=1', { headers, signal: new AbortController().signal });
		expect(sent[0]).toEqual({
			method: 'GET',
			path: '/h?q=1',
			headers: [
				['accept', 'a'],
				['x-b', '2, 3']
			],
			body: null
		});
	});

	it('refuses a body it cannot send', async () => {
		hostReplying({ status: 200, headers: [], body: '' });
		await expect(nativeRest('/x', { method: 'POST', body: new URLSearchParams('a=1') })).rejects.toThrow(
			new TypeError('native REST: unsupported request body')
		);
	});

	it('fails like a fetch that cannot connect when the host rejects', async () => {
		installFakeShell({ rest_request: () => Promise.reject('error sending request for url (http://x/)') });
		await expect(nativeRest('/x')).rejects.toThrow(new TypeError('error sending request for url (http://x/)'));
	});
});

describe('nativeRest reply', () => {
	it('carries the status, headers and decoded body', async () => {
		hostReplying({ status: 201, headers: [['content-type', 'application/json']], body: btoa('{"id":"7"}') });
		const reply = await nativeRest('/x');
		expect(reply.status).toBe(201);
		expect(reply.headers.get('content-type')).toBe('application/json');
		await expect(reply.json()).resolves.toEqual({ id: '7' });
	});

	it.each([204, 205, 304])('has no body for status %i', async (status) => {
		hostReplying({ status, headers: [], body: '' });
		const reply = await nativeRest('/x');
		expect(reply.status).toBe(status);
		expect(reply.body).toBeNull();
	});

	it('keeps an empty body of a 200 reply', async () => {
		hostReplying({ status: 200, headers: [], body: '' });
		const reply = await nativeRest('/x');
		expect(reply.body).not.toBeNull();
		await expect(reply.text()).resolves.toBe('');
	});

	it.each([100, 101, 199, 600])('fails like a transport failure for status %i', async (status) => {
		hostReplying({ status, headers: [], body: '' });
		await expect(nativeRest('/x')).rejects.toThrow(new TypeError(`native REST: unsupported reply status ${status}`));
	});

	it('fails like a transport failure for a body that is not base64', async () => {
		hostReplying({ status: 200, headers: [], body: '***' });
		await expect(nativeRest('/x')).rejects.toThrow(new TypeError('native REST: undecodable reply body'));
	});
});

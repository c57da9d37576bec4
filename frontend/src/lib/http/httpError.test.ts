import { describe, expect, it } from 'vitest';
import { requireOk } from './replies';
import { HttpError, retryAfterSecs } from './httpError';

describe('retryAfterSecs', () => {
	it.each<[string | null, number | undefined]>([
		['7', 7],
		[' 120 ', 120],
		['0', 0],
		['1.5', 1.5],
		[null, undefined],
		['', undefined],
		['Wed, 21 Oct 2015 07:28:00 GMT', undefined],
		['-3', undefined],
		['0x10', undefined],
		['7s', undefined]
	])('reads %j as %j', (header, secs) => {
		expect(retryAfterSecs(header)).toBe(secs);
	});
});

describe('requireOk', () => {
	it('turns a refusal into an HttpError with the status, the body and the delay', async () => {
		const refusal = new Response('{"error":"slow down"}', { status: 429, headers: { 'retry-after': '7' } });
		const error = await requireOk(refusal).catch((e: unknown) => e);
		expect(error).toBeInstanceOf(HttpError);
		expect(error).toMatchObject({ status: 429, retryAfterSecs: 7, message: '429: {"error":"slow down"}' });
	});

	it('leaves the delay out when the server gave a date', async () => {
		const refusal = new Response('', { status: 503, headers: { 'retry-after': 'Wed, 21 Oct 2015 07:28:00 GMT' } });
		const error = (await requireOk(refusal).catch((e: unknown) => e)) as HttpError;
		expect([error.status, error.retryAfterSecs]).toEqual([503, undefined]);
	});

	it('passes a 2xx reply on unread', async () => {
		const reply = new Response('{"a":1}', { status: 201 });
		expect(await requireOk(reply)).toBe(reply);
		expect(reply.bodyUsed).toBe(false);
	});
});

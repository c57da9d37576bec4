import { describe, expect, it } from 'vitest';
import { jwt } from '../testing/fakeShell';
import { tokenClaims } from './tokenClaims';

describe('tokenClaims', () => {
	it('reads exp and sid from the payload, padding base64url as needed', () => {
		expect(tokenClaims(jwt({ exp: 1_900_000_000, sid: 's-1', sub: 'u' }))).toEqual({ exp: 1_900_000_000, sid: 's-1' });
		// "?>" encodes with "-" and "_" in base64url.
		expect(tokenClaims(jwt({ sid: '??>>' })).sid).toBe('??>>');
		expect(tokenClaims(jwt({ sid: 'сессия' })).sid).toBe('сессия');
	});

	it.each([
		['no payload', 'abc'],
		['a payload that is not base64', 'a.***.c'],
		['a payload that is not JSON', `a.${btoa('nope')}.c`],
		['a JSON payload that is not an object', `a.${btoa('42')}.c`],
		['claims of the wrong types', jwt({ exp: '1900000000', sid: 7 })],
		['an empty text', '']
	])('gives no claims for %s', (_name, token) => {
		expect(tokenClaims(token)).toEqual({});
	});
});

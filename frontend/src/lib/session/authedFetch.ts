// Authenticated server calls: the session's current token goes in, and a refused token gets
// one shared renewal and one more try.
import { getValidToken, refreshNow } from './authSession';
import { apiFetch } from '../http/transport';

/** The headers of every authenticated call; `authedFetch` swaps the token for the session's. */
export function authHeaders(token: string): Record<string, string> {
	return { 'content-type': 'application/json', authorization: `Bearer ${token}` };
}

function withToken(init: RequestInit, token: string | null): RequestInit {
	if (token === null) return init;
	const headers = new Headers(init.headers);
	headers.set('authorization', `Bearer ${token}`);
	return { ...init, headers };
}

/**
 * Sends a call that carries an `authorization` header with the session's valid token; a 401
 * is answered by a renewal and one resend, whose reply is returned whatever it is. A renewal
 * that fails returns the first 401. Calls without the header go out once, untouched.
 */
export async function authedFetch(path: string, init: RequestInit = {}): Promise<Response> {
	if (!new Headers(init.headers).has('authorization')) return apiFetch(path, init);
	const token = await getValidToken();
	const first = await apiFetch(path, withToken(init, token));
	if (first.status !== 401) return first;
	try {
		// Refused with a token that another call's renewal has replaced meanwhile: the new
		// one is all it needs, not a second renewal.
		if ((await getValidToken()) === token) await refreshNow();
	} catch {
		return first;
	}
	return apiFetch(path, withToken(init, await getValidToken()));
}

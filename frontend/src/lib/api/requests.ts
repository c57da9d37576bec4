// The request forms the server operations share.
import { authHeaders } from '../session/authedFetch';

/** A JSON body without authorization (sign-in and account creation). */
export function jsonRequest(method: string, body: unknown): RequestInit {
	return { method, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) };
}

/** An authenticated call, with a JSON body when one is given. */
export function authedRequest(token: string, method: string, body?: unknown): RequestInit {
	const init: RequestInit = { method, headers: authHeaders(token) };
	if (body !== undefined) init.body = JSON.stringify(body);
	return init;
}

/** An authenticated upload of raw bytes under their own content type. */
export function authedBytes(token: string, method: string, body: Blob | Uint8Array, type: string): RequestInit {
	return { method, headers: { ...authHeaders(token), 'content-type': type }, body: body as BodyInit };
}

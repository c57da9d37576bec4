// Server calls through the host's REST proxy (the `rest_request` command), shaped like the
// browser's fetch so that callers need not know which run mode they are in.
import { errorText, invoke } from '../shell/bridge';

interface RestReply {
	status: number;
	headers: [string, string][];
	body: string;
}

// String.fromCharCode takes its bytes as arguments; engines cap how many it may get.
const BASE64_SLICE = 32768;
const NO_BODY_STATUSES = new Set([204, 205, 304]);

function base64Of(bytes: Uint8Array): string {
	let binary = '';
	for (let start = 0; start < bytes.length; start += BASE64_SLICE) {
		binary += String.fromCharCode(...bytes.subarray(start, start + BASE64_SLICE));
	}
	return btoa(binary);
}

async function bodyBytes(body: BodyInit | null | undefined): Promise<Uint8Array | null> {
	if (body === null || body === undefined) return null;
	if (typeof body === 'string') return new TextEncoder().encode(body);
	if (body instanceof Blob) return new Uint8Array(await body.arrayBuffer());
	if (body instanceof ArrayBuffer) return new Uint8Array(body);
	if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
	throw new TypeError('native REST: unsupported request body');
}

function replyOf(reply: RestReply): Response {
	// The host passes every status on; a fetch reply can only carry 200-599.
	if (!Number.isInteger(reply.status) || reply.status < 200 || reply.status > 599) {
		throw new TypeError(`native REST: unsupported reply status ${reply.status}`);
	}
	let body: Uint8Array<ArrayBuffer> | null = null;
	if (!NO_BODY_STATUSES.has(reply.status)) {
		try {
			body = Uint8Array.from(atob(reply.body ?? ''), (c) => c.charCodeAt(0));
		} catch {
			throw new TypeError('native REST: undecodable reply body');
		}
	}
	return new Response(body, { status: reply.status, headers: reply.headers });
}

export async function nativeRest(path: string, init: RequestInit = {}): Promise<Response> {
	const headers = [...new Headers(init.headers)];
	const bytes = await bodyBytes(init.body);
	let reply: RestReply;
	try {
		reply = await invoke<RestReply>('rest_request', {
			request: {
				method: init.method ?? 'GET',
				path,
				headers,
				body: bytes === null ? null : base64Of(bytes)
			}
		});
	} catch (reason) {
		// The same kind of failure as a browser fetch that cannot connect.
		throw new TypeError(errorText(reason));
	}
	return replyOf(reply);
}

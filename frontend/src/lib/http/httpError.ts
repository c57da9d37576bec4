// A refused server call whose caller may retry: it keeps the status and the delay the server
// asked for.

export class HttpError extends Error {
	readonly status: number;
	/** Seconds to wait before a retry, when the reply named a number of them. */
	readonly retryAfterSecs?: number;

	constructor(status: number, body: string, retryAfterSecs?: number) {
		super(`${status}: ${body}`);
		this.name = 'HttpError';
		this.status = status;
		this.retryAfterSecs = retryAfterSecs;
	}
}

/** A `retry-after` header as seconds; a missing header or an HTTP date gives none. */
export function retryAfterSecs(header: string | null): number | undefined {
	const text = header?.trim() ?? '';
	return /^\d+(\.\d+)?$/.test(text) ? Number(text) : undefined;
}

export async function httpError(reply: Response): Promise<HttpError> {
	return new HttpError(reply.status, await reply.text(), retryAfterSecs(reply.headers.get('retry-after')));
}

// The readers that turn a server reply into its value, or a refusal into an error.
import { httpError } from './httpError';
import { plainError } from './plainError';

/** The parsed JSON of a 2xx reply; any other status is the plain error. */
export async function readJson<T>(reply: Response): Promise<T> {
	if (!reply.ok) throw await plainError(reply);
	return (await reply.json()) as T;
}

/** A 2xx reply as it is; any other status is an `HttpError`, for callers that retry. */
export async function requireOk(reply: Response): Promise<Response> {
	if (!reply.ok) throw await httpError(reply);
	return reply;
}

/** Passes a 2xx reply (and a 404 where that means "already done") without reading its body. */
export async function okCheck(reply: Response, { notFoundIsDone = false } = {}): Promise<void> {
	if (reply.ok || (notFoundIsDone && reply.status === 404)) return;
	throw await plainError(reply);
}

// A fetched picture or sound as an object URL the page can show.

/** `what` names the thing in the error of a refused reply ("404: avatar unavailable"). */
export async function replyObjectUrl(reply: Response, what: string): Promise<string> {
	if (!reply.ok) throw new Error(`${reply.status}: ${what} unavailable`);
	return URL.createObjectURL(await reply.blob());
}

/** One load per key; a failed load is dropped so that the next call tries again. */
export function cachedUntilFailure<T>(cache: Map<string, Promise<T>>, key: string, load: () => Promise<T>): Promise<T> {
	let value = cache.get(key);
	if (value === undefined) {
		value = load();
		const loading = value;
		loading.catch(() => {
			if (cache.get(key) === loading) cache.delete(key);
		});
		cache.set(key, loading);
	}
	return value;
}

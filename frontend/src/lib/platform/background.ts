// Requests that nobody awaits at once: their failures still reach the developer's console, and
// never as unhandled rejections.

/** A rejection handler that logs `text` with the error. */
export function logged(text: string): (error: unknown) => void {
	return (error) => console.error(text, error);
}

/** A request started before it is awaited: a failure before the await is not reported as unhandled. */
export function started<T>(request: Promise<T>): Promise<T> {
	request.catch(() => {});
	return request;
}

/** A refused server call as screens show it: the status, ": " and the reply body. */
export async function plainError(reply: Response): Promise<Error> {
	return new Error(`${reply.status}: ${await reply.text()}`);
}

// What the host tells the page when the start found the local store damaged: it was set aside
// beside itself and a fresh one holds the unsent messages that could still be read. The page
// says so in its banner, so that the user knows why older history loads again.

/** The host's "engine://store_set_aside" event. */
export const STORE_SET_ASIDE_EVENT = 'engine://store_set_aside';

/** The banner's text for the event's payload; null for a payload that is not one. */
export function setAsideText(payload: unknown): string | null {
	if (typeof payload !== 'object' || payload === null) return null;
	const { set_aside: where, carried_over: carried } = payload as { set_aside?: unknown; carried_over?: unknown };
	if (typeof where !== 'string' || where === '' || typeof carried !== 'number' || !Number.isSafeInteger(carried) || carried < 0) return null;
	return `Не удалось открыть мессенджер: локальная копия данных была повреждена и отложена: ${where}. Неотправленных сообщений перенесено: ${carried}`;
}

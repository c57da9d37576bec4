// The browser's realtime socket lives on the page's own origin.

export function socketUrl(token: string, location: Location = window.location): string {
	const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
	return `${scheme}://${location.host}/ws?token=${encodeURIComponent(token)}`;
}

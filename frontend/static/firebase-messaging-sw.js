// The push service worker. The push SDK registers it under this exact name at the site root; it
// loads no other script and needs no network of its own. It shows the banners that arrive,
// closes them when the notifications were read on another device, and on a tap brings a window
// of the app forward on the conversation, or opens one at the conversation's address.
'use strict';

function notificationOptions(payload) {
	const notification = (payload && typeof payload.notification === 'object' && payload.notification) || {};
	const data = (payload && typeof payload.data === 'object' && payload.data) || {};
	const options = {
		title: notification.title || 'Quelt',
		body: notification.body || '',
		tag: notification.tag || data.channel_id || 'quelt',
		data: data,
		renotify: false
	};
	const icon = notification.icon || data.avatar_url;
	if (icon) options.icon = icon;
	return options;
}

const LINK_FIELDS = [
	['channel', 'channel_id'],
	['message', 'message_id'],
	['notification', 'notification_id']
];

function deepLinkUrl(origin, data) {
	const query = new URLSearchParams();
	for (const [name, field] of LINK_FIELDS) if (data[field]) query.set(name, data[field]);
	const text = query.toString();
	return text ? `${origin}/?${text}` : `${origin}/`;
}

function openMessage(data) {
	const message = { type: 'quelt:open' };
	for (const field of ['channel_id', 'message_id', 'notification_id']) if (data[field]) message[field] = data[field];
	return message;
}

async function closeAll() {
	const shown = await self.registration.getNotifications();
	for (const banner of shown) banner.close();
}

self.addEventListener('push', (event) => {
	if (!event.data) return;
	let payload;
	try {
		payload = event.data.json();
	} catch {
		return;
	}
	if (payload && payload.data && payload.data.kind === 'read') {
		event.waitUntil(closeAll());
		return;
	}
	const { title, ...options } = notificationOptions(payload);
	event.waitUntil(self.registration.showNotification(title, options));
});

self.addEventListener('notificationclick', (event) => {
	event.notification.close();
	const data = event.notification.data || {};
	event.waitUntil(
		(async () => {
			// The app's pages lie outside this worker's scope, so they are not its clients.
			const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
			const target = windows.find((client) => typeof client.focus === 'function');
			if (target) {
				target.postMessage(openMessage(data));
				await target.focus();
				return;
			}
			await self.clients.openWindow(deepLinkUrl(self.location.origin, data));
		})()
	);
});

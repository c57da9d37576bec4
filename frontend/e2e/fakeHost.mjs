// A stand-in for the desktop host behind the page's shell bridge: the page gets
// window.__QUELT_SHELL__ before any of its scripts run, and its commands are answered here,
// in Node, the way the host answers them: `rest_request` goes to the server over HTTP.

// Reply headers the host's REST proxy leaves out.
const DROPPED_HEADERS = new Set(['connection', 'content-length', 'content-encoding', 'transfer-encoding']);

export function appConfig(serverUrl) {
	return {
		server_url: serverUrl,
		server_url_editable: true,
		updater: 'plugin',
		version: '0.2.0',
		device: {
			platform: 'windows',
			device_name: 'E2E-DESK',
			os_name: 'Windows',
			os_version: '11',
			details: { arch: 'x86_64', package: 'nsis', os_build: '10.0.22631.4890' }
		}
	};
}

async function restRequest(serverUrl, { method, path, headers, body }) {
	if (typeof path !== 'string' || !path.startsWith('/')) throw new Error(`path must start with '/': ${path}`);
	const reply = await fetch(serverUrl + path, {
		method,
		headers,
		body: body === null ? undefined : Buffer.from(body, 'base64'),
		redirect: 'manual'
	});
	return {
		status: reply.status,
		headers: [...reply.headers].filter(([name]) => !DROPPED_HEADERS.has(name)),
		body: Buffer.from(await reply.arrayBuffer()).toString('base64')
	};
}

// The engine commands the messenger page sends, answered as an idle host engine would: the
// tests drive its events themselves (see `hostEmit`).
const ENGINE_COMMANDS = {
	engine_connect: () => null,
	engine_sync: () => null,
	engine_disconnect: () => null,
	engine_set_token: () => null,
	engine_track_channels: () => null,
	engine_mark_read: () => null,
	engine_load_older: () => 0,
	ws_subscribe: () => null,
	ws_activity: () => null,
	shared_files_clear: () => null
};

/** Delivers a host event to the page's listeners, as the host emits it. */
export function hostEmit(page, event, payload) {
	return page.evaluate(([name, data]) => window.__queltFakeHostEmit(name, data), [event, payload]);
}

/**
 * Installs the bridge in `context`. `commands` may replace or add handlers; every call is
 * recorded in the returned list.
 */
export async function installFakeHost(context, serverUrl, commands = {}) {
	const calls = [];
	const handlers = {
		app_config: () => appConfig(serverUrl),
		rest_request: ({ request }) => restRequest(serverUrl, request),
		...ENGINE_COMMANDS,
		...commands
	};
	await context.exposeBinding('__queltHost', async (_source, cmd, args) => {
		calls.push({ cmd, args });
		const handler = handlers[cmd];
		if (!handler) throw new Error(`Command ${cmd} not found`);
		return handler(args);
	});
	await context.addInitScript(() => {
		const listeners = new Map();
		window.__queltFakeHostEmit = (event, payload) => {
			for (const handler of listeners.get(event) ?? []) handler(payload);
		};
		window.__QUELT_SHELL__ = {
			// The host rejects with its plain error text.
			invoke: (cmd, args) =>
				window.__queltHost(cmd, args).catch((error) => Promise.reject(String(error?.message ?? error))),
			listen(event, handler) {
				const set = listeners.get(event) ?? new Set();
				set.add(handler);
				listeners.set(event, set);
				return () => set.delete(handler);
			},
			fileSourceUrl: (path, scheme) => `http://${scheme}.localhost/${encodeURIComponent(path)}`
		};
	});
	return calls;
}

import { describe, expect, it } from 'vitest';
import { bannerOf } from './banner';

describe('bannerOf', () => {
	it.each([
		{ connected: true, online: true, loading: false, reconnected: false, shown: null },
		{ connected: true, online: true, loading: false, reconnected: true, shown: 'Снова на связи' },
		{ connected: true, online: true, loading: true, reconnected: true, shown: 'Снова на связи' },
		{ connected: false, online: true, loading: false, reconnected: false, shown: 'Подключаемся…' },
		{ connected: false, online: false, loading: false, reconnected: false, shown: 'Нет сети' },
		{ connected: false, online: false, loading: true, reconnected: false, shown: null },
		{ connected: false, online: true, loading: true, reconnected: true, shown: null }
	])('connected $connected, online $online, loading $loading, reconnected $reconnected', (c) => {
		expect(bannerOf(c.connected, c.online, c.loading, c.reconnected)?.text ?? null).toBe(c.shown);
	});

	// A failed start is said instead of a connecting that never ends; no network still comes first.
	it.each([
		{ connected: false, online: true, loading: false, shown: 'Не удалось открыть мессенджер: storage error: file is not a database' },
		{ connected: false, online: false, loading: false, shown: 'Нет сети' },
		{ connected: false, online: true, loading: true, shown: null },
		{ connected: true, online: true, loading: false, shown: null }
	])('after a failed start: connected $connected, online $online, loading $loading', (c) => {
		const failure = 'storage error: file is not a database';
		expect(bannerOf(c.connected, c.online, c.loading, false, failure)?.text ?? null).toBe(c.shown);
	});

	// A damaged store set aside at the start is told for the session, behind no network and a failed start.
	it.each([
		{ connected: true, online: true, reconnected: true, failure: null, shown: 'set aside' },
		{ connected: false, online: true, reconnected: false, failure: null, shown: 'set aside' },
		{ connected: false, online: false, reconnected: false, failure: null, shown: 'Нет сети' },
		{ connected: false, online: true, reconnected: false, failure: 'boom', shown: 'Не удалось открыть мессенджер: boom' }
	])('after a store was set aside: connected $connected, online $online, failure $failure', (c) => {
		const banner = bannerOf(c.connected, c.online, false, c.reconnected, c.failure, 'set aside');
		expect([banner?.kind, banner?.text]).toEqual([c.shown === 'Нет сети' ? 'offline' : 'failed', c.shown]);
	});
});

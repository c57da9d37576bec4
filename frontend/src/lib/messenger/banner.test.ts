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
});

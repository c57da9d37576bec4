import { describe, expect, it } from 'vitest';
import { setAsideText } from './storeSetAside';

describe('setAsideText', () => {
	it.each<[unknown, string | null]>([
		[
			{ set_aside: '/data/u-alice.sqlite.damaged', carried_over: 3 },
			'Не удалось открыть мессенджер: локальная копия данных была повреждена и отложена: /data/u-alice.sqlite.damaged. Неотправленных сообщений перенесено: 3'
		],
		[
			{ set_aside: '/data/u-alice.sqlite.damaged-2', carried_over: 0 },
			'Не удалось открыть мессенджер: локальная копия данных была повреждена и отложена: /data/u-alice.sqlite.damaged-2. Неотправленных сообщений перенесено: 0'
		],
		[null, null],
		['text', null],
		[{ carried_over: 1 }, null],
		[{ set_aside: '', carried_over: 1 }, null],
		[{ set_aside: '/d', carried_over: -1 }, null],
		[{ set_aside: '/d', carried_over: 1.5 }, null],
		[{ set_aside: '/d', carried_over: '2' }, null]
	])('%j gives %j', (payload, text) => expect(setAsideText(payload)).toBe(text));
});

import { beforeEach, describe, expect, it } from 'vitest';
import { answerFetch } from '../testing/fakeFetch';
import { countObjectUrls, enterShell, freshMedia, type MediaModules } from './testing/mediaModules';

let media: MediaModules;

beforeEach(async () => {
	media = await freshMedia();
	countObjectUrls();
});

describe('avatarSrc', () => {
	it('is the plain path in a browser, with the version when it is not 0', async () => {
		expect(await media.pictures.avatarSrc('u-1')).toBe('/users/u-1/avatar');
		expect(await media.pictures.avatarSrc('u/1', 3)).toBe('/users/u%2F1/avatar?v=3');
	});

	it('is fetched once per path in a shell; a new version is a new fetch; a failure is tried again', async () => {
		let missing = true;
		const shell = enterShell(media, {
			'/users/u-1/avatar': () => ({ status: 200, body: 'png' }),
			'/users/u-1/avatar?v=2': () => (missing ? { status: 404, body: 'none' } : { status: 200, body: 'png2' })
		});
		expect(await media.pictures.avatarSrc('u-1')).toBe('blob:1');
		expect(await media.pictures.avatarSrc('u-1', 0)).toBe('blob:1');
		await expect(media.pictures.avatarSrc('u-1', 2)).rejects.toThrow('404: avatar unavailable');
		missing = false;
		expect(await media.pictures.avatarSrc('u-1', 2)).toBe('blob:2');
		const requests = shell.calls.map((call) => call.args.request as { path: string; headers: [string, string][] });
		expect(requests.map((r) => r.path)).toEqual(['/users/u-1/avatar', '/users/u-1/avatar?v=2', '/users/u-1/avatar?v=2']);
		// No token goes with a picture anyone may see.
		expect(requests[0].headers.some(([name]) => name === 'authorization')).toBe(false);
	});
});

describe('stickerSrc', () => {
	it('fetches a sticker once with the token, and again after a failure', async () => {
		let status = 500;
		const sent = answerFetch({ 'GET /stickers/s-1/content': () => new Response('server detail', { status }) });
		// The server's body is no text for the page to show.
		await expect(media.pictures.stickerSrc('tok', 's-1')).rejects.toThrow(/^500: sticker unavailable$/);
		status = 200;
		expect(await media.pictures.stickerSrc('tok', 's-1')).toBe('blob:1');
		expect(await media.pictures.stickerSrc('tok', 's-1')).toBe('blob:1');
		expect(sent.length).toBe(2);
	});
});

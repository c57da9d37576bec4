import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerFetch } from '../testing/fakeFetch';
import { countObjectUrls, enterShell, freshMedia, type MediaModules } from './testing/mediaModules';

let media: MediaModules;

const json = (value: unknown) => new Response(JSON.stringify(value), { status: 200 });
const linkOf = (id: string, expires_at = '2026-03-01T12:00:00Z') => ({ url: `/files/${id}?sig=${id}`, expires_at });

beforeEach(async () => {
	media = await freshMedia();
});

afterEach(() => {
	vi.useRealTimers();
});

describe('links in a browser', () => {
	it('reuses a signed link until 30 s before it expires, then asks again', async () => {
		vi.useFakeTimers({ toFake: ['Date'] });
		vi.setSystemTime(new Date('2026-03-01T11:50:00Z'));
		const sent = answerFetch({ 'GET /attachments/a-1/link': () => json(linkOf('a-1')) });
		expect(await media.links.attachmentLink('tok', 'a-1')).toBe('/files/a-1?sig=a-1');
		vi.setSystemTime(new Date('2026-03-01T11:59:29.999Z'));
		await media.links.attachmentLink('tok', 'a-1');
		expect([sent.length, media.links.linkIsFresh('a-1')]).toEqual([1, true]);
		vi.setSystemTime(new Date('2026-03-01T11:59:30Z'));
		expect(media.links.linkIsFresh('a-1')).toBe(false);
		await media.links.attachmentLink('tok', 'a-1');
		expect(sent.length).toBe(2);
	});

	it('shares one request among callers, keeps variants apart and asks for the thumbnail by query', async () => {
		const paths: string[] = [];
		vi.stubGlobal('fetch', vi.fn(async (path: string) => (paths.push(path), json(linkOf(path)))));
		const [a, b, thumb] = await Promise.all([
			media.links.attachmentLink('tok', 'a-1'),
			media.links.mediaLinkFor('tok', 'a-1'),
			media.links.attachmentLink('tok', 'a-1', 'thumb')
		]);
		expect(a).toBe(b);
		expect(thumb).not.toBe(a);
		expect(paths).toEqual(['/attachments/a-1/link', '/attachments/a-1/link?variant=thumb']);
	});

	it('asks again on the next call after an unreadable expiry or a failure', async () => {
		let answer = () => json(linkOf('a-1', 'soon'));
		const sent = answerFetch({ 'GET /attachments/a-1/link': () => answer() });
		await media.links.attachmentLink('tok', 'a-1');
		answer = () => new Response('gone', { status: 404 });
		await expect(media.links.attachmentLink('tok', 'a-1')).rejects.toMatchObject({ status: 404, message: '404: gone' });
		expect(media.links.linkIsFresh('a-1')).toBe(false);
		answer = () => json(linkOf('a-1'));
		await media.links.attachmentLink('tok', 'a-1');
		expect(sent.length).toBe(3);
	});

	it('plays videos from the signed link', async () => {
		answerFetch({ 'GET /attachments/v-1/link': () => json(linkOf('v-1')) });
		expect(await media.links.mediaSrc('tok', 'v-1')).toBe('/files/v-1?sig=v-1');
	});
});

describe('links in a shell', () => {
	const files = (ids: string[]) =>
		Object.fromEntries(
			ids.flatMap((id) => [
				[`/attachments/${id}/link`, () => ({ status: 200, body: JSON.stringify(linkOf(id)) })],
				[`/files/${id}?sig=${id}`, () => ({ status: 200, body: `bytes of ${id}` })]
			])
		);

	it('fetches the file once into an object URL that does not expire', async () => {
		countObjectUrls();
		vi.useFakeTimers({ toFake: ['Date'] });
		vi.setSystemTime(new Date('2026-03-01T11:00:00Z'));
		const shell = enterShell(media, files(['a-1']));
		expect(await media.links.attachmentLink('tok', 'a-1')).toBe('blob:1');
		vi.setSystemTime(new Date('2027-01-01T00:00:00Z'));
		expect(await media.links.attachmentLink('tok', 'a-1')).toBe('blob:1');
		const paths = shell.calls.map((call) => (call.args.request as { path: string }).path);
		expect(paths).toEqual(['/attachments/a-1/link', '/files/a-1?sig=a-1']);
	});

	it('refuses a file the server does not give', async () => {
		enterShell(media, { ...files(['a-1']), '/files/a-1?sig=a-1': () => ({ status: 403, body: 'expired' }) });
		await expect(media.links.attachmentLink('tok', 'a-1')).rejects.toThrow('403: attachment unavailable');
	});

	it('plays videos from the media scheme, through the bridge', async () => {
		const shell = enterShell(media, {});
		expect(await media.links.mediaSrc('tok', 'v 1')).toBe('quelt-media://localhost/v 1');
		expect(shell.calls).toEqual([]);
	});

	it('revokes object URLs beyond the 100 most recent that no view shows, and fetches them again', async () => {
		const { revoked } = countObjectUrls();
		const ids = Array.from({ length: 103 }, (_, i) => `a-${i + 1}`);
		enterShell(media, files(ids));
		const release = media.links.holdLink('a-2');
		for (const id of ids) await media.links.attachmentLink('tok', id);
		// a-1 and a-3 fell out of the recent hundred; a-2 is still on screen.
		expect(revoked).toEqual(['blob:1', 'blob:3']);
		expect([media.links.linkIsFresh('a-1'), media.links.linkIsFresh('a-2')]).toEqual([false, true]);
		release();
		expect(revoked).toEqual(['blob:1', 'blob:3', 'blob:2']);
		expect(await media.links.attachmentLink('tok', 'a-1')).toBe('blob:104');
	});

	it('keeps a recently used URL: using it again moves it to the front', async () => {
		const { revoked } = countObjectUrls();
		const ids = Array.from({ length: 101 }, (_, i) => `a-${i + 1}`);
		enterShell(media, files(ids));
		for (const id of ids.slice(0, 100)) await media.links.attachmentLink('tok', id);
		await media.links.attachmentLink('tok', 'a-1');
		await media.links.attachmentLink('tok', 'a-101');
		expect(revoked).toEqual(['blob:2']);
	});
});

describe('reloading broken sources', () => {
	it.each([
		['four errors within 5 s: three reloads', [0, 1000, 2000, 3000], [true, true, true, false]],
		['failing faster than every 5 s stays blocked', [0, 1000, 2000, 3000, 7000, 11_999], [true, true, true, false, false, false]],
		['a rest of 5 s starts a new burst', [0, 1000, 2000, 3000, 8000], [true, true, true, false, true]],
		['slow errors are always let through', [0, 5000, 10_000, 15_000, 20_000], [true, true, true, true, true]]
	])('%s', (_name, times, expected) => {
		expect(times.map((t) => media.reloads.allowReload('a-1:original', t))).toEqual(expected);
	});

	it('keeps keys apart', () => {
		for (const t of [0, 1, 2]) media.reloads.allowReload('a-1:original', t);
		expect([media.reloads.allowReload('a-1:original', 3), media.reloads.allowReload('a-1:thumb', 3)]).toEqual([false, true]);
	});

	it('reloads an element from its still-good URL without touching the link', async () => {
		const sent = answerFetch({ 'GET /attachments/a-1/link': () => json(linkOf('a-1', '2999-01-01T00:00:00Z')) });
		await media.links.attachmentLink('tok', 'a-1');
		const image = document.createElement('img');
		image.setAttribute('src', '/files/a-1?sig=a-1');
		const setAttribute = vi.spyOn(image, 'setAttribute');
		media.retry.retryMediaElement('a-1', undefined, image);
		expect(setAttribute).toHaveBeenCalledWith('src', '/files/a-1?sig=a-1');
		expect([media.reloads.reloadCount('a-1:original'), sent.length]).toEqual([0, 1]);
	});

	it('drops a stale link and raises the reload counter, three times in a burst', () => {
		const image = document.createElement('img');
		for (let i = 0; i < 4; i++) media.retry.retryMediaElement('a-1', 'thumb', image);
		expect(media.reloads.reloadCount('a-1:thumb')).toBe(3);
		expect(media.reloads.reloadCount('a-1:original')).toBe(0);
	});

	it('lets the voice player ask again within the burst, dropping a stale link', async () => {
		vi.useFakeTimers({ toFake: ['Date'] });
		vi.setSystemTime(new Date('2026-03-01T11:59:40Z'));
		const sent = answerFetch({ 'GET /attachments/a-1/link': () => json(linkOf('a-1')) });
		await media.links.attachmentLink('tok', 'a-1');
		expect([1, 2, 3, 4].map(() => media.retry.retryMediaLink('a-1'))).toEqual([true, true, true, false]);
		await media.links.attachmentLink('tok', 'a-1');
		expect(sent.length).toBe(2);
	});
});

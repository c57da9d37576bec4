import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../android/fakeBridges';
import { answerFetch } from '../testing/fakeFetch';
import { enterShell, freshMedia, type MediaModules } from './testing/mediaModules';

let media: MediaModules;

const LINK = { url: '/files/a-1?sig=x', expires_at: '2026-03-01T12:00:00Z' };
const linkReply = () => ({ status: 200, body: JSON.stringify(LINK) });

beforeEach(async () => {
	media = await freshMedia();
});

describe('downloadAttachment', () => {
	it('clicks a temporary download link in a browser', async () => {
		answerFetch({ 'GET /attachments/a-1/link': () => new Response(JSON.stringify(LINK)) });
		const clicked: HTMLAnchorElement[] = [];
		vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
			clicked.push(this);
		});
		await media.download.downloadAttachment('tok', 'a-1', 'report.pdf');
		expect(clicked.map((a) => [a.getAttribute('href'), a.download, a.rel, a.isConnected])).toEqual([
			['/files/a-1?sig=x', 'report.pdf', 'noopener', false]
		]);
	});

	it('asks the desktop host to save the file', async () => {
		const shell = enterShell(media, { '/attachments/a-1/link': linkReply }, {
			download_attachment: () => ({ saved: true, staged_path: null, target_uri: null })
		});
		await media.download.downloadAttachment('tok', 'a-1', 'report.pdf');
		expect(shell.calls.at(-1)).toEqual({ cmd: 'download_attachment', args: { path: LINK.url, suggestedName: 'report.pdf' } });
	});

	const staged = () => ({ saved: false, staged_path: '/data/downloads/report.pdf', target_uri: 'content://doc/1' });

	it.each([
		['copies a staged file through the saver bridge', true, null],
		['fails when the copy answers false', false, 'не удалось записать файл туда, куда вы указали'],
		['fails without a saver bridge', undefined, 'этой сборке нечем сохранить файл']
	])('%s', async (_name, answer, error) => {
		enterShell(media, { '/attachments/a-1/link': linkReply }, { download_attachment: staged });
		const bridge = answer === undefined ? null : installBridge('QueltSaver', { copyToUri: vi.fn(() => answer) });
		const outcome = media.download.downloadAttachment('tok', 'a-1', 'report.pdf');
		if (error) await expect(outcome).rejects.toThrow(error);
		else await outcome;
		if (bridge) expect(bridge.copyToUri).toHaveBeenCalledWith('/data/downloads/report.pdf', 'content://doc/1');
	});

	it('passes on a refused link and a failed save', async () => {
		enterShell(media, { '/attachments/a-1/link': linkReply }, {
			download_attachment: () => {
				throw 'path must start with \'/\': x';
			}
		});
		await expect(media.download.downloadAttachment('tok', 'a-1', 'r.pdf')).rejects.toThrow("path must start with '/': x");
		await expect(media.download.downloadAttachment('tok', 'a-2', 'r.pdf')).rejects.toThrow('404: not found');
	});
});

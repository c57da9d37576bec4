import { describe, expect, it } from 'vitest';
import { canDownload, fileNameParts, fileStatusText, groupAttachments, viewerKind, type Attachment } from './attachment';
import { attachment } from './testing';

const a = (id: string, kind: string, status = 'ready'): Attachment => attachment(id, kind, { status });

describe('viewerKind', () => {
	it.each([
		['photo', 'ready', 'photo'],
		['photo', 'processing', 'photo'],
		['video', 'scanning', 'video'],
		['animation', 'ready', 'animation'],
		['photo', 'infected', null],
		['video', 'failed', null],
		['voice', 'ready', null],
		['sticker', 'ready', null],
		['file', 'ready', null],
		['hologram', 'ready', null]
	])('%s %s → %s', (kind, status, expected) => {
		expect(viewerKind(a('x', kind, status))).toBe(expected);
	});
});

describe('groupAttachments', () => {
	const ids = (list: Attachment[]) => list.map((x) => x.id);

	it('puts a sticker, a voice note, two photos and a PDF in that order of groups', () => {
		const groups = groupAttachments([a('pdf', 'file'), a('p1', 'photo'), a('v', 'voice'), a('p2', 'photo'), a('s', 'sticker')]);
		expect([ids(groups.stickers), ids(groups.voices), ids(groups.media), ids(groups.files)]).toEqual([
			['s'], ['v'], ['p1', 'p2'], ['pdf']
		]);
	});

	it('drops voice notes that failed or are infected, and files away media that did', () => {
		const groups = groupAttachments([
			a('v1', 'voice', 'failed'), a('v2', 'voice', 'infected'), a('v3', 'voice', 'processing'),
			a('p', 'photo', 'infected'), a('vid', 'video', 'failed'), a('anim', 'animation', 'scanning'),
			a('odd', 'hologram'), a('st', 'sticker', 'failed')
		]);
		expect([ids(groups.stickers), ids(groups.voices), ids(groups.media), ids(groups.files)]).toEqual([
			['st'], ['v3'], ['anim'], ['p', 'vid', 'odd']
		]);
	});
});

describe('file cards', () => {
	it.each([
		['ready', '', true],
		['scanning', '· проверяется', true],
		['processing', '· обрабатывается', true],
		['failed', '· не удалось обработать', false],
		['infected', '', false],
		['quarantined', '', false]
	])('%s: "%s", download %s', (status, text, download) => {
		expect([fileStatusText(status), canDownload(status)]).toEqual([text, download]);
	});
});

describe('fileNameParts', () => {
	it.each([
		['report.pdf', 'report', '.pdf'],
		['archive.tar.gz', 'archive.tar', '.gz'],
		['invoice\u202efdp.exe', 'invoice\u202efdp', '.exe'],
		['invoice.\u202efdp', 'invoice', '.fdp'],
		['photo.\u2067gnp\u2069', 'photo', '.gnp'],
		['README', 'README', ''],
		['.bashrc', '.bashrc', ''],
		['trailing.', 'trailing.', ''],
		['', '', '']
	])('%j shows as %j and %j', (name, stem, extension) => expect(fileNameParts(name)).toEqual({ stem, extension }));
});

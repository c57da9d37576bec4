import { describe, expect, it } from 'vitest';
import { downloadFraction, initialProgress, reduceDownloadProgress, versionDiffers, type DownloadEvent } from './offer';

describe('versionDiffers', () => {
	it.each([
		{ running: '0.2.0', fetched: '0.3.0', differs: true },
		{ running: '0.2.0', fetched: '0.1.0', differs: true },
		{ running: '0.2.0', fetched: '0.2.0', differs: false },
		{ running: '0.2.0', fetched: '', differs: false },
		{ running: '0.2.0-dev', fetched: '0.3.0', differs: false }
	])('$running against "$fetched"', ({ running, fetched, differs }) => {
		expect(versionDiffers(running, fetched)).toBe(differs);
	});
});

describe('download progress', () => {
	const fold = (events: DownloadEvent[]) => {
		const steps = [];
		let progress = initialProgress();
		for (const event of events) {
			progress = reduceDownloadProgress(progress, event);
			steps.push([progress, downloadFraction(progress)]);
		}
		return steps;
	};

	it('counts chunks of an unknown length and takes the count as the total once finished', () => {
		expect(
			fold([
				{ event: 'Started', data: { contentLength: null } },
				{ event: 'Progress', data: { chunkLength: 100 } },
				{ event: 'Progress', data: { chunkLength: 50 } },
				{ event: 'Finished' }
			])
		).toEqual([
			[{ downloaded: 0, total: null }, null],
			[{ downloaded: 100, total: null }, null],
			[{ downloaded: 150, total: null }, null],
			[{ downloaded: 150, total: 150 }, 1]
		]);
	});

	it('gives fractions of a declared length, capped at 1; a length of 0 stays unknown', () => {
		expect(
			fold([{ event: 'Started', data: { contentLength: 200 } }, { event: 'Progress', data: { chunkLength: 50 } },
				{ event: 'Progress', data: { chunkLength: 250 } }, { event: 'Finished' }]).map(([, f]) => f)
		).toEqual([0, 0.25, 1, 1]);
		expect(fold([{ event: 'Started', data: { contentLength: 0 } }, { event: 'Progress', data: { chunkLength: 5 } }]).map(([, f]) => f)).toEqual([
			null,
			null
		]);
		expect(reduceDownloadProgress(initialProgress(), { event: 'Started' })).toEqual({ downloaded: 0, total: null });
	});
});

import { describe, expect, it, vi } from 'vitest';
import { installBridge } from './fakeBridges';
import { copyStagedFile } from './saver';

const STAGED = '/data/downloads/report.pdf';
const TARGET = 'content://downloads/document/42';

describe('copyStagedFile', () => {
	it('is unavailable without the bridge', () => {
		expect(copyStagedFile(STAGED, TARGET)).toBe('unavailable');
	});

	it.each([
		[true, 'copied'],
		[false, 'failed'],
		[undefined, 'failed'],
		['true', 'failed']
	])('bridge answer %j → %s', (answer, outcome) => {
		const bridge = installBridge('QueltSaver', { copyToUri: vi.fn(() => answer) });
		expect(copyStagedFile(STAGED, TARGET)).toBe(outcome);
		expect(bridge.copyToUri).toHaveBeenCalledWith(STAGED, TARGET);
	});

	it('reports a throwing bridge as a failed copy', () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		installBridge('QueltSaver', {
			copyToUri: () => {
				throw new Error('no space');
			}
		});
		expect(copyStagedFile(STAGED, TARGET)).toBe('failed');
	});
});

// Copying a file the host staged to the place the user chose on Android (a content address the
// host cannot write to itself).
import { saverBridge } from './bridges';

export type CopyOutcome = 'copied' | 'unavailable' | 'failed';

export function copyStagedFile(stagedPath: string, targetUri: string): CopyOutcome {
	const bridge = saverBridge();
	if (!bridge) return 'unavailable';
	try {
		return bridge.copyToUri(stagedPath, targetUri) === true ? 'copied' : 'failed';
	} catch (error) {
		console.warn('saver: copy failed', error);
		return 'failed';
	}
}

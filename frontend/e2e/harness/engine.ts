// The browser engine client and uploads over the real WebAssembly module, with no screen: the
// test connects through the page-wide client and reads `clientState` as the page publishes it.
import { connect } from '../../src/lib/engine/client';
import type { ChannelRecord } from '../../src/lib/engine/engineClient';
import { uploadFile } from '../../src/lib/media/uploads';
import { clientState, type EngineSnapshot } from '../../src/lib/realtime/snapshot';
import { userIdOf } from '../../src/lib/messenger/chats';
import { restoreSession } from '../../src/lib/session/authSession';
import { loadShellConfig } from '../../src/lib/shell/shellConfig';

declare global {
	interface Window {
		__clientState: EngineSnapshot;
		__connect(channels: ChannelRecord[]): Promise<void>;
		/** Uploads `size` bytes of a repeating pattern; resolves to the server's reply. */
		__upload(channelId: string, size: number): Promise<unknown>;
	}
}

await loadShellConfig();
const session = restoreSession();
if (session === null) throw new Error('harness: no stored session');
const token = session.token;

clientState.subscribe((snapshot) => (window.__clientState = snapshot));
window.__connect = (channels) => connect(token, userIdOf(session), channels);
window.__upload = (channelId, size) => {
	const bytes = new Uint8Array(size);
	for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) % 251;
	const file = new File([bytes], 'pattern.bin', { type: 'application/octet-stream' });
	return uploadFile(token, file, { channelId, kind: 'file' });
};
document.body.dataset.ready = 'true';

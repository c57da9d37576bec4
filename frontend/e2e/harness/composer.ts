// The composer alone, held as a chat pane holds it, over the app's own modules: the run mode
// and the stored session as the app starts them; every send is kept for the test.
import { mount } from 'svelte';
import ComposerHost from '../../src/lib/composer/testing/ComposerHost.svelte';
import { restoreSession } from '../../src/lib/session/authSession';
import { loadShellConfig } from '../../src/lib/shell/shellConfig';
import '../../src/lib/styles/tokens.css';
import '../../src/lib/styles/base.css';

declare global {
	interface Window {
		__channelId: string;
		__sent: { body: string; attachmentIds: string[] }[];
	}
}

await loadShellConfig();
const session = restoreSession();
if (session === null) throw new Error('harness: no stored session');
window.__sent = [];
mount(ComposerHost, {
	target: document.body,
	props: {
		channelId: window.__channelId,
		accessToken: session.token,
		onsend: (body: string, attachmentIds: string[]) => window.__sent.push({ body, attachmentIds })
	}
});
document.body.dataset.ready = 'true';

// A page that shows the attachment views alone, over the app's own modules: the run mode and
// the stored session as the app starts them, the attachments from the test.
import { mount } from 'svelte';
import AttachmentView from '../../src/lib/attachments/AttachmentView.svelte';
import { restoreSession } from '../../src/lib/session/authSession';
import { loadShellConfig } from '../../src/lib/shell/shellConfig';
import '../../src/lib/styles/tokens.css';
import '../../src/lib/styles/base.css';

declare global {
	interface Window {
		__attachments: unknown[];
	}
}

await loadShellConfig();
const session = restoreSession();
if (session === null) throw new Error('harness: no stored session');
mount(AttachmentView, {
	target: document.body,
	props: { attachments: window.__attachments as never, token: session.token }
});
document.body.dataset.ready = 'true';

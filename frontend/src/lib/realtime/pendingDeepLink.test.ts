import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { pendingDeepLink, setPendingDeepLink, setPendingDeepLinkFrom, takePendingDeepLink } from './pendingDeepLink';

describe('setPendingDeepLink and takePendingDeepLink', () => {
	it('needs a channel; empty ids become null; taking clears the store', () => {
		setPendingDeepLink('', 'm1', null);
		expect(get(pendingDeepLink)).toBeNull();
		setPendingDeepLink('c1', '', '');
		expect(takePendingDeepLink()).toEqual({ channelId: 'c1', messageId: null, notificationId: null });
		expect(get(pendingDeepLink)).toBeNull();
	});

	it('reads a target record, using only text ids', () => {
		setPendingDeepLinkFrom({ channel_id: 'c1', message_id: 5, notification_id: 'n1' });
		expect(takePendingDeepLink()).toEqual({ channelId: 'c1', messageId: null, notificationId: 'n1' });
		setPendingDeepLinkFrom({ channel_id: 7 });
		setPendingDeepLinkFrom('c1');
		expect(get(pendingDeepLink)).toBeNull();
	});
});

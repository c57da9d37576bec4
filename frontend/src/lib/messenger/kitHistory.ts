// The overlay entries on the client router's shallow history: Back closes an overlay without
// leaving the page.
import { pushState } from '$app/navigation';
import { page } from '$app/state';
import { listedOverlays } from './overlays';
import type { OverlayHistory } from './overlayStack.svelte';

export const kitHistory: OverlayHistory = {
	listed: () => listedOverlays(page.state),
	push: (overlays) => pushState('', { overlays }),
	back: () => history.back()
};

// The two page functions the Android shell calls: `__queltDeepLink` when a tapped notification
// left a deep link to read, `__queltShare` when a share arrived. The window property is set
// while anyone listens and removed with the last listener.

type Hook = () => void;
type HookName = '__queltDeepLink' | '__queltShare';

declare global {
	interface Window {
		__queltDeepLink?: Hook;
		__queltShare?: Hook;
	}
}

function shellHook(name: HookName): (listener: Hook) => () => void {
	const listeners = new Set<Hook>();
	const dispatch: Hook = () => {
		for (const listener of [...listeners]) listener();
	};
	return (listener) => {
		listeners.add(listener);
		if (typeof window !== 'undefined') window[name] = dispatch;
		return () => {
			listeners.delete(listener);
			if (listeners.size === 0 && typeof window !== 'undefined' && window[name] === dispatch) delete window[name];
		};
	};
}

/** Called when the shell asks the page to read the push bridge's deep link again. */
export const onDeepLinkRequest = shellHook('__queltDeepLink');

/** Called when the shell has a share for the page to take. */
export const onShareArrived = shellHook('__queltShare');

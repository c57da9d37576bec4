// The Android shell's bridge objects that this front end uses. They are looked up at each use
// because the shell may attach them after the page's modules have loaded; in the desktop
// program and in a browser they do not exist.

export interface SecureStoreBridge {
	get(key: string): string | null | undefined;
	set(key: string, value: string): void;
	remove(key: string): void;
}

export interface DeviceBridge {
	info(): string;
}

interface AndroidWindow {
	QueltSecureStore?: SecureStoreBridge;
	QueltDevice?: DeviceBridge;
}

function androidWindow(): AndroidWindow | undefined {
	return typeof window === 'undefined' ? undefined : (window as unknown as AndroidWindow);
}

export function secureStoreBridge(): SecureStoreBridge | undefined {
	return androidWindow()?.QueltSecureStore;
}

export function deviceBridge(): DeviceBridge | undefined {
	return androidWindow()?.QueltDevice;
}

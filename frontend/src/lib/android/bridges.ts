// The Android shell's bridge objects that this front end uses. They are looked up at each use
// because the shell may attach them after the page's modules have loaded; in the desktop
// program and in a browser they do not exist. Their methods return what the shell's native
// side gives (text may come back as null), and any of them may throw.

export interface SecureStoreBridge {
	get(key: string): string | null | undefined;
	set(key: string, value: string): void;
	remove(key: string): void;
}

export interface DeviceBridge {
	info(): string;
}

export interface InstallerBridge {
	canInstall(): boolean;
	install(path: string): void;
	requestInstallPermission(): void;
}

export interface PushBridge {
	refresh(): void;
	token(): string | null | undefined;
	pendingDeepLink(): string | null | undefined;
	clearNotifications(): void;
}

export interface SaverBridge {
	copyToUri(stagedPath: string, targetUri: string): boolean;
}

export interface SharingBridge {
	take(): string | null | undefined;
}

interface AndroidWindow {
	QueltSecureStore?: SecureStoreBridge;
	QueltDevice?: DeviceBridge;
	QueltInstaller?: InstallerBridge;
	QueltPush?: PushBridge;
	QueltSaver?: SaverBridge;
	QueltSharing?: SharingBridge;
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

export function installerBridge(): InstallerBridge | undefined {
	return androidWindow()?.QueltInstaller;
}

export function pushBridge(): PushBridge | undefined {
	return androidWindow()?.QueltPush;
}

export function saverBridge(): SaverBridge | undefined {
	return androidWindow()?.QueltSaver;
}

export function sharingBridge(): SharingBridge | undefined {
	return androidWindow()?.QueltSharing;
}

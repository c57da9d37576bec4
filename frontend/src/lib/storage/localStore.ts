// The page's local storage, which may be missing (no window) or refuse access (blocked by
// the user's settings): a refusal reads as no value and drops writes.

function storage(): Storage | null {
	try {
		return typeof localStorage === 'undefined' ? null : localStorage;
	} catch {
		return null;
	}
}

export function localGet(key: string): string | null {
	try {
		return storage()?.getItem(key) ?? null;
	} catch {
		return null;
	}
}

export function localSet(key: string, value: string): void {
	try {
		storage()?.setItem(key, value);
	} catch {
		// Full or blocked storage: the value lives only in memory for this page.
	}
}

export function localRemove(key: string): void {
	try {
		storage()?.removeItem(key);
	} catch {
		// Blocked storage holds nothing of ours to remove.
	}
}

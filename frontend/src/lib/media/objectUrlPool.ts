// The object URLs that the shell's link cache holds. An URL is revoked once no mounted view
// uses it and it is not among the 100 most recently used, so that a long session does not keep
// every picture it ever showed; a view that meets a revoked URL asks for its source again.

export const KEEP_RECENT = 100;

export class ObjectUrlPool {
	// Most recently used last.
	private readonly urls = new Map<string, string>();
	private readonly users = new Map<string, number>();

	/** `onRevoke` hears each key whose URL was revoked. */
	constructor(private readonly onRevoke: (key: string) => void) {}

	adopt(key: string, url: string): void {
		const old = this.urls.get(key);
		if (old !== undefined && old !== url) URL.revokeObjectURL(old);
		this.urls.delete(key);
		this.urls.set(key, url);
		this.sweep();
	}

	touch(key: string): void {
		const url = this.urls.get(key);
		if (url === undefined) return;
		this.urls.delete(key);
		this.urls.set(key, url);
	}

	/** A view shows the key's source until it calls the returned function. */
	retain(key: string): () => void {
		this.users.set(key, (this.users.get(key) ?? 0) + 1);
		let released = false;
		return () => {
			if (released) return;
			released = true;
			const left = (this.users.get(key) ?? 1) - 1;
			if (left > 0) this.users.set(key, left);
			else this.users.delete(key);
			this.sweep();
		};
	}

	/** Revokes the key's URL now, whoever shows it. */
	forget(key: string): void {
		const url = this.urls.get(key);
		if (url === undefined) return;
		this.urls.delete(key);
		URL.revokeObjectURL(url);
	}

	has(key: string): boolean {
		return this.urls.has(key);
	}

	private sweep(): void {
		const keys = [...this.urls.keys()];
		for (const key of keys.slice(0, Math.max(0, keys.length - KEEP_RECENT))) {
			if (this.users.has(key)) continue;
			this.forget(key);
			this.onRevoke(key);
		}
	}
}

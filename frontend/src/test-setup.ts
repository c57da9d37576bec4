import { beforeEach } from 'vitest';

// jsdom's Blob predates Blob.arrayBuffer, which every browser the app supports has.
if (typeof Blob.prototype.arrayBuffer !== 'function') {
	Blob.prototype.arrayBuffer = function (this: Blob) {
		return new Promise<ArrayBuffer>((resolve, reject) => {
			const reader = new FileReader();
			reader.onload = () => resolve(reader.result as ArrayBuffer);
			reader.onerror = () => reject(reader.error);
			reader.readAsArrayBuffer(this);
		});
	};
}

// Every test starts as a fresh page in a browser: no stored session or theme, no shell. Tests
// that run the fake server in-process run without a page (the Node environment).
beforeEach(() => {
	if (typeof window === 'undefined') return;
	localStorage.clear();
	document.documentElement.removeAttribute('data-theme');
	delete window.__QUELT_SHELL__;
});

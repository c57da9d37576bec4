// Test support for the attachment views: a fresh page (module caches, Svelte runtime and the
// testing library together), attachments to show, and a server that hands out their links.
import { vi } from 'vitest';
import { answerFetch, type Answer } from '../testing/fakeFetch';
import type { Attachment } from './attachment';

export async function freshPage() {
	vi.resetModules();
	// Svelte measures elements through it; jsdom has none.
	vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
	return { lib: await import('@testing-library/svelte') };
}

export const attachment = (id: string, kind: string, extra: Partial<Attachment> = {}): Attachment => ({
	id,
	kind,
	status: 'ready',
	filename: `${id}.bin`,
	mime: 'application/octet-stream',
	size: 2048,
	width: null,
	height: null,
	thumb: null,
	waveform: null,
	duration_ms: null,
	failed_reason: null,
	...extra
});

const linkAnswer: Answer = (request) => {
	const id = request.path.split('/')[2];
	const variant = request.path.includes('variant=thumb') ? 'thumb' : 'original';
	return Response.json({ url: `/files/${id}?v=${variant}`, expires_at: '2999-01-01T00:00:00Z' });
};

/** Links for every attachment id; `extra` adds or replaces routes. */
export function serveLinks(ids: string[], extra: Record<string, Answer> = {}) {
	return answerFetch({ ...Object.fromEntries(ids.map((id) => [`GET /attachments/${id}/link`, linkAnswer])), ...extra });
}

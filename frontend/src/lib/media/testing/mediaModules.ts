// Fresh copies of the media modules for each test, with their page-long caches empty, in a
// browser or behind a stand-in shell whose REST proxy answers from a table of paths.
import { onTestFinished, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../../testing/fakeShell';

export async function freshMedia() {
	vi.resetModules();
	return {
		links: await import('../links'),
		retry: await import('../retry'),
		reloads: await import('../reloadLimit'),
		pictures: await import('../pictures'),
		download: await import('../download'),
		transport: await import('../../http/transport'),
		nativeRest: (await import('../../http/nativeRest')).nativeRest
	};
}

export type MediaModules = Awaited<ReturnType<typeof freshMedia>>;

export interface ShellReply {
	status: number;
	body?: string;
}

/** Shell mode: `rest_request` answers by path (query included); other commands by `commands`. */
export function enterShell(
	media: MediaModules,
	replies: Record<string, () => ShellReply>,
	commands: Record<string, (args: Record<string, unknown>) => unknown> = {}
): FakeShell {
	const shell = installFakeShell({
		rest_request: ({ request }) => {
			const { path } = request as { path: string };
			const reply = replies[path]?.() ?? { status: 404, body: 'not found' };
			return { status: reply.status, headers: [], body: btoa(reply.body ?? '') };
		},
		...commands
	});
	media.transport.installTransport(media.nativeRest);
	return shell;
}

/** Object URLs as counters: blob:1, blob:2, …, with every revoke recorded; restored after the test. */
export function countObjectUrls(): { revoked: string[] } {
	const { createObjectURL, revokeObjectURL } = URL;
	let made = 0;
	const revoked: string[] = [];
	URL.createObjectURL = () => `blob:${++made}`;
	URL.revokeObjectURL = (url: string) => void revoked.push(url);
	onTestFinished(() => {
		Object.assign(URL, { createObjectURL, revokeObjectURL });
	});
	return { revoked };
}

import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../testing/fakeShell';
import { errorText, inShell, invoke, listen, ShellError } from './bridge';

describe('shell bridge', () => {
	it('tells the shell from a browser by the injected bridge', () => {
		expect(inShell()).toBe(false);
		installFakeShell({});
		expect(inShell()).toBe(true);
	});

	it('passes the command and its named arguments and resolves with the reply', async () => {
		const shell = installFakeShell({ set_server_url: ({ url }) => `${url}/stored` });
		await expect(invoke('set_server_url', { url: 'https://a.test' })).resolves.toBe('https://a.test/stored');
		expect(shell.calls).toEqual([{ cmd: 'set_server_url', args: { url: 'https://a.test' } }]);
	});

	it('turns the host plain-text rejection into an error with that text', async () => {
		installFakeShell({});
		const failure = invoke('nope');
		await expect(failure).rejects.toBeInstanceOf(ShellError);
		await expect(failure).rejects.toThrow('Command nope not found');
	});

	it('fails a command outside the shell instead of calling nothing', async () => {
		await expect(invoke('app_config')).rejects.toThrow('app_config: not running in the desktop shell');
	});

	it('delivers event payloads until unlistened', () => {
		const shell = installFakeShell({});
		const seen: unknown[] = [];
		const stop = listen('engine://connected', (payload) => seen.push(payload));
		shell.emit('engine://connected', true);
		stop();
		shell.emit('engine://connected', false);
		expect(seen).toEqual([true]);
	});

	it.each([
		['text', 'boom', 'boom'],
		['error', new Error('bad'), 'bad'],
		['other value', 42, '42']
	])('reads the text of a %s rejection', (_kind, reason, text) => {
		expect(errorText(reason)).toBe(text);
	});
});

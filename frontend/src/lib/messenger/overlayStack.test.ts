// The overlay stack against a history that behaves as the browser's does: a push is seen at once
// (and reported a moment later, as the router reports it), a Back is carried out and reported a
// task later. Each story checks the entries left behind, the Backs the stack asked for, and what
// each of the user's own Backs then closes.
import { describe, expect, it, vi } from 'vitest';
import type { Overlay } from './overlays';
import { OverlayStack, type OverlayName } from './overlayStack.svelte';

const SHOWN: OverlayName[] = ['drawer', 'thread', 'chatSearch'];

function browserHistory() {
	const entries: Overlay[][] = [[]];
	let index = 0;
	let asked = 0;
	let pending = 0;
	let leftPage = false;
	const stack = new OverlayStack({
		listed: () => entries[index],
		push(overlays) {
			entries.splice(index + 1, Infinity, overlays);
			index = entries.length - 1;
			pending += 1;
			queueMicrotask(() => {
				pending -= 1;
				stack.historyMoved(entries[index]);
			});
		},
		back() {
			asked += 1;
			traverse(-1);
		}
	});
	function traverse(delta: number) {
		pending += 1;
		setTimeout(() => {
			pending -= 1;
			if (index + delta < 0) leftPage = true;
			else if (index + delta < entries.length) stack.historyMoved(entries[(index += delta)]);
		});
	}
	const shown = () => SHOWN.filter((name) => stack.isOpen(name));
	return {
		stack,
		userBack: () => traverse(-1),
		userForward: () => traverse(1),
		/** Resolves once every push and Back, the stack's and the user's, has been reported. */
		async settled(): Promise<void> {
			while (pending > 0) await new Promise((resolve) => setTimeout(resolve));
		},
		/** The entries up to the current one, and the Backs the stack asked for so far. */
		history: () => ({ entries: entries.slice(0, index + 1), asked }),
		shown,
		/** The user's Backs until the page is left: what each one closed. */
		async backsToLeave(): Promise<(OverlayName[] | 'page')[]> {
			const closed: (OverlayName[] | 'page')[] = [];
			while (!leftPage && closed.length < 6) {
				const before = shown();
				this.userBack();
				await this.settled();
				closed.push(leftPage ? 'page' : before.filter((name) => !shown().includes(name)));
			}
			return closed;
		}
	};
}

type Story = (fake: ReturnType<typeof browserHistory>) => Promise<void> | void;

describe('OverlayStack', () => {
	it.each<{ name: string; story: Story; shown: OverlayName[]; entries: Overlay[][]; asked: number; backs: (OverlayName[] | 'page')[] }>([
		{
			name: 'each overlay pushes its entry, and each Back closes the newest',
			story: ({ stack }) => {
				stack.open('drawer');
				stack.open('chatSearch');
			},
			shown: ['drawer', 'chatSearch'],
			entries: [[], ['drawer'], ['drawer', 'search']],
			asked: 0,
			backs: [['chatSearch'], ['drawer'], 'page']
		},
		{
			name: 'closing the newest goes back over its entry',
			story: async (fake) => {
				fake.stack.open('drawer');
				fake.stack.open('thread');
				await fake.settled();
				fake.stack.close('thread');
			},
			shown: ['drawer'],
			entries: [[], ['drawer']],
			asked: 1,
			backs: [['drawer'], 'page']
		},
		{
			name: 'an overlay closed under another leaves no entry that a Back would spend on nothing',
			story: async (fake) => {
				fake.stack.open('thread');
				fake.stack.open('drawer');
				fake.stack.chatChanged();
				await fake.settled();
				expect(fake.history().entries).toEqual([[], ['thread'], ['thread', 'drawer']]);
				fake.userBack();
			},
			shown: [],
			entries: [[]],
			asked: 1,
			backs: ['page']
		},
		{
			name: 'one reopened under its old entry takes a new one, and the old one goes with the Back that reaches it',
			story: async (fake) => {
				fake.stack.open('thread');
				fake.stack.open('drawer');
				fake.stack.close('thread');
				fake.stack.open('thread');
			},
			shown: ['drawer', 'thread'],
			entries: [[], ['thread'], ['thread', 'drawer'], ['thread', 'drawer', 'thread']],
			asked: 0,
			backs: [['thread'], ['drawer'], 'page']
		},
		{
			name: 'an overlay opened while a Back is on its way is pushed after it lands, so that the Back cannot take it',
			story: async (fake) => {
				fake.stack.open('thread');
				await fake.settled();
				// Ctrl+F over the thread, and the menu right after.
				fake.stack.close('thread');
				fake.stack.open('chatSearch');
				fake.stack.open('drawer');
			},
			shown: ['drawer', 'chatSearch'],
			entries: [[], ['search'], ['search', 'drawer']],
			asked: 1,
			backs: [['drawer'], ['chatSearch'], 'page']
		},
		{
			name: 'a push reported while a Back is on its way settles nothing: a second close asks no second Back',
			story: async (fake) => {
				fake.stack.open('drawer');
				fake.stack.open('chatSearch');
				await fake.settled();
				fake.stack.close('chatSearch');
				fake.stack.open('thread');
				await Promise.resolve();
				fake.stack.close('chatSearch');
				fake.stack.close('thread');
			},
			shown: ['drawer'],
			entries: [[], ['drawer']],
			asked: 1,
			backs: [['drawer'], 'page']
		},
		{
			name: "the user's own Back at the moment the stack asks one: two Backs, two entries, the page stays",
			story: async (fake) => {
				fake.stack.open('drawer');
				fake.stack.open('thread');
				await fake.settled();
				fake.stack.close('thread');
				fake.userBack();
			},
			shown: [],
			entries: [[]],
			asked: 1,
			backs: ['page']
		},
		{
			name: 'Forward onto an entry whose overlay closed goes back over it again',
			story: async (fake) => {
				fake.stack.open('drawer');
				await fake.settled();
				fake.userBack();
				await fake.settled();
				fake.userForward();
			},
			shown: [],
			entries: [[]],
			asked: 1,
			backs: ['page']
		}
	])('$name', async ({ story, shown, entries, asked, backs }) => {
		const fake = browserHistory();
		await story(fake);
		await fake.settled();
		expect({ shown: fake.shown(), ...fake.history() }).toEqual({ shown, entries, asked });
		expect(await fake.backsToLeave()).toEqual(backs);
	});

	it('an overlay whose entry the router refused closes at once, with no Back', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const back = vi.fn();
		const stack = new OverlayStack({
			listed: () => [],
			push: () => {
				throw new Error('router not ready');
			},
			back
		});
		stack.open('drawer');
		expect(stack.isOpen('drawer')).toBe(true);
		stack.close('drawer');
		expect([stack.isOpen('drawer'), back.mock.calls.length]).toEqual([false, 0]);
		expect(console.error).toHaveBeenCalledWith('overlay history entry failed', expect.any(Error));
	});
});

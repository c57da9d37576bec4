import { describe, expect, it } from 'vitest';
import { LatestState, type AfterDraw } from './latestState';
import { emptySnapshot, type EngineSnapshot } from './snapshot';

function stateWith(seq: number): EngineSnapshot {
	return { ...emptySnapshot(), unread: { c1: seq } };
}

/** A page whose frames are drawn when the test says so; counts the states read and published. */
function page() {
	const frames: (() => void)[] = [];
	const afterDraw: AfterDraw = (drawn) => frames.push(drawn);
	const published: number[] = [];
	const read: number[] = [];
	const states = new LatestState((state) => published.push(state.unread.c1), afterDraw);
	const offer = (seq: number) =>
		states.offer(() => {
			read.push(seq);
			return stateWith(seq);
		});
	const draw = () => frames.splice(0).forEach((drawn) => drawn());
	return { states, offer, draw, published, read, frames };
}

describe('LatestState', () => {
	it('takes a state at once when idle, and of a burst that came while it was drawn reads and applies only the newest', () => {
		const { offer, draw, published, read } = page();
		offer(1);
		expect(published).toEqual([1]);
		for (let seq = 2; seq <= 200; seq++) offer(seq);
		expect(published).toEqual([1]);
		draw();
		expect(published).toEqual([1, 200]);
		expect(read).toEqual([1, 200]);
		draw();
		offer(201);
		expect(published).toEqual([1, 200, 201]);
	});

	it('loses no last state: each frame takes the newest waiting until none is left', () => {
		const { offer, draw, published, frames } = page();
		for (let seq = 1; seq <= 3; seq++) {
			offer(seq * 10);
			offer(seq * 10 + 1);
			offer(seq * 10 + 2);
			draw();
		}
		expect(published).toEqual([10, 12, 22, 32]);
		draw();
		expect(frames).toEqual([]);
	});

	it('publishes nothing for a read of a left engine, and nothing waiting after a drop', () => {
		const { states, offer, draw, published } = page();
		states.offer(() => null);
		offer(2);
		states.drop();
		draw();
		expect(published).toEqual([]);
		offer(3);
		expect(published).toEqual([3]);
	});

	it('keeps taking states after a read that failed', () => {
		const { states, offer, draw, published } = page();
		expect(() =>
			states.offer(() => {
				throw new SyntaxError('not JSON');
			})
		).toThrow(SyntaxError);
		offer(2);
		draw();
		expect(published).toEqual([2]);
	});
});

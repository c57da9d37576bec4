import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MIC_UNAVAILABLE, TAP_HINT_MOUSE, TAP_HINT_TOUCH, VoiceRecorder, voiceFile } from './voiceRecorder.svelte';

// A microphone whose grant the test releases, and a recorder that hands over what the test
// says it heard when it stops.
class FakeRecorder {
	static made: FakeRecorder[] = [];
	static type = 'audio/webm;codecs=opus';
	static heard: Blob[] = [new Blob(['sound'])];
	/** Where the recorder refuses: on construction or on start. */
	static throws: 'new' | 'start' | null = null;
	mimeType = FakeRecorder.type;
	state = 'inactive';
	ondataavailable: ((event: { data: Blob }) => void) | null = null;
	onstop: (() => void) | null = null;
	constructor(readonly stream: FakeStream) {
		if (FakeRecorder.throws === 'new') throw new DOMException('no audio track', 'NotSupportedError');
		FakeRecorder.made.push(this);
	}
	start() {
		if (FakeRecorder.throws === 'start') throw new DOMException('cannot start', 'InvalidStateError');
		this.state = 'recording';
	}
	stop() {
		this.state = 'inactive';
		queueMicrotask(() => {
			for (const data of FakeRecorder.heard) this.ondataavailable?.({ data });
			this.onstop?.();
		});
	}
}

class FakeStream {
	stopped = 0;
	getTracks() {
		return [{ stop: () => this.stopped++ }];
	}
}

let grants: { resolve: (stream: FakeStream) => void; reject: (reason: unknown) => void; stream: FakeStream }[];
let files: File[];
let touch: boolean;

beforeEach(() => {
	vi.useFakeTimers();
	FakeRecorder.made = [];
	FakeRecorder.type = 'audio/webm;codecs=opus';
	FakeRecorder.heard = [new Blob(['sound'])];
	FakeRecorder.throws = null;
	grants = [];
	files = [];
	touch = false;
	vi.stubGlobal('MediaRecorder', FakeRecorder);
	vi.stubGlobal('matchMedia', (query: string) => ({ matches: touch && query === '(pointer: coarse)' }));
	Object.defineProperty(navigator, 'mediaDevices', {
		configurable: true,
		value: {
			getUserMedia: vi.fn(
				(constraints: MediaStreamConstraints) =>
					new Promise((resolve, reject) => {
						expect(constraints).toEqual({ audio: true });
						grants.push({ resolve, reject, stream: new FakeStream() });
					})
			)
		}
	});
});

afterEach(() => {
	vi.useRealTimers();
	delete (navigator as { mediaDevices?: unknown }).mediaDevices;
});

const pointer = (x: number, y: number) =>
	({ clientX: x, clientY: y, pointerId: 1, currentTarget: null, preventDefault: vi.fn() }) as unknown as PointerEvent;
const keyboardClick = { detail: 0 } as MouseEvent;

/** Lets the pending grant and the recorder's stop report run. */
async function settle() {
	await vi.advanceTimersByTimeAsync(0);
}

async function grant(recorder: VoiceRecorder) {
	const pending = grants.at(-1)!;
	pending.resolve(pending.stream);
	await settle();
	expect(recorder.recording).toBe(true);
	return pending.stream;
}

function make() {
	return new VoiceRecorder((file) => files.push(file));
}

describe('VoiceRecorder', () => {
	it('records while held and sends on a release after 400 ms', async () => {
		const recorder = make();
		const down = pointer(100, 100);
		recorder.pointerDown(down);
		expect(down.preventDefault).toHaveBeenCalled();
		expect(recorder.holding).toBe(true);
		const stream = await grant(recorder);
		await vi.advanceTimersByTimeAsync(2000);
		expect(recorder.seconds).toBe(2);
		recorder.pointerUp();
		await settle();
		expect([recorder.holding, recorder.recording, recorder.locked]).toEqual([false, false, false]);
		expect(files.map((f) => [f.name, f.type, f.size])).toEqual([['voice.webm', 'audio/webm;codecs=opus', 5]]);
		expect(stream.stopped).toBe(1);
	});

	it('treats a tap under 400 ms as a question: nothing is recorded, the hint shows for 2.6 s', async () => {
		const recorder = make();
		recorder.pointerDown(pointer(0, 0));
		const stream = await grant(recorder);
		await vi.advanceTimersByTimeAsync(399);
		recorder.pointerUp();
		await settle();
		expect(files).toEqual([]);
		expect(stream.stopped).toBe(1);
		expect(recorder.hint).toBe(TAP_HINT_MOUSE);
		await vi.advanceTimersByTimeAsync(2599);
		expect(recorder.hint).toBe(TAP_HINT_MOUSE);
		await vi.advanceTimersByTimeAsync(1);
		expect(recorder.hint).toBeNull();
	});

	it('words the hint for touch screens', async () => {
		touch = true;
		const recorder = make();
		recorder.pointerDown(pointer(0, 0));
		recorder.pointerUp();
		expect(recorder.hint).toBe(TAP_HINT_TOUCH);
	});

	it('stops the stream at once when released before the microphone was granted', async () => {
		const recorder = make();
		recorder.pointerDown(pointer(0, 0));
		await vi.advanceTimersByTimeAsync(1000);
		recorder.pointerUp();
		const pending = grants[0];
		pending.resolve(pending.stream);
		await settle();
		expect(pending.stream.stopped).toBe(1);
		expect(FakeRecorder.made).toEqual([]);
		expect(recorder.recording).toBe(false);
		expect(files).toEqual([]);
	});

	it('warns of the hint at 35 px left, discards at 70 px left', async () => {
		const recorder = make();
		recorder.pointerDown(pointer(200, 200));
		await grant(recorder);
		recorder.pointerMove(pointer(166, 200));
		expect(recorder.cancelling).toBe(false);
		recorder.pointerMove(pointer(165, 200));
		expect(recorder.cancelling).toBe(true);
		expect(recorder.recording).toBe(true);
		recorder.pointerMove(pointer(130, 200));
		await settle();
		expect([recorder.holding, recorder.recording]).toEqual([false, false]);
		recorder.pointerUp();
		await settle();
		expect(files).toEqual([]);
	});

	it('locks at 48 px up, after which sliding left and releasing change nothing; "Готово" sends', async () => {
		const recorder = make();
		recorder.pointerDown(pointer(200, 200));
		await grant(recorder);
		recorder.pointerMove(pointer(200, 176));
		expect(recorder.lockNear).toBe(true);
		recorder.pointerMove(pointer(200, 152));
		expect([recorder.locked, recorder.holding, recorder.lockNear]).toEqual([true, false, false]);
		recorder.pointerMove(pointer(0, 152));
		recorder.pointerUp();
		await vi.advanceTimersByTimeAsync(5000);
		expect(recorder.recording).toBe(true);
		recorder.stop();
		await settle();
		expect(files).toHaveLength(1);
		expect(recorder.locked).toBe(false);
	});

	it('discards a locked recording on "Отменить"', async () => {
		const recorder = make();
		recorder.click(keyboardClick);
		await grant(recorder);
		recorder.cancel();
		await settle();
		expect(files).toEqual([]);
		expect(recorder.recording).toBe(false);
	});

	it('stops a locked recording by itself after 300 s and sends it', async () => {
		const recorder = make();
		recorder.pointerDown(pointer(0, 100));
		await grant(recorder);
		recorder.pointerMove(pointer(0, 40));
		await vi.advanceTimersByTimeAsync(299_000);
		expect(recorder.recording).toBe(true);
		await vi.advanceTimersByTimeAsync(1000);
		expect(recorder.recording).toBe(false);
		expect(files).toHaveLength(1);
	});

	it('toggles from the keyboard: the first activation records locked, the second sends', async () => {
		const recorder = make();
		recorder.click({ detail: 1 } as MouseEvent);
		expect(grants).toHaveLength(0);
		recorder.click(keyboardClick);
		expect(recorder.locked).toBe(true);
		recorder.click(keyboardClick);
		expect(grants).toHaveLength(1);
		await grant(recorder);
		recorder.click(keyboardClick);
		await settle();
		expect(files).toHaveLength(1);
		expect(recorder.locked).toBe(false);
	});

	it('logs a refused microphone and records nothing; the hold ends on release', async () => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const recorder = make();
		recorder.pointerDown(pointer(0, 0));
		grants[0].reject(new DOMException('denied', 'NotAllowedError'));
		await settle();
		expect(warn).toHaveBeenCalledWith('микрофон недоступен', expect.anything());
		await vi.advanceTimersByTimeAsync(1000);
		recorder.pointerUp();
		await settle();
		expect([recorder.holding, recorder.recording]).toEqual([false, false]);
		expect(files).toEqual([]);
	});

	it.each<[string, (stream: FakeStream) => void, number]>([
		['the microphone is refused', () => grants[0].reject(new DOMException('denied', 'NotAllowedError')), 0],
		['the recorder cannot be made', (stream) => ((FakeRecorder.throws = 'new'), grants[0].resolve(stream)), 1],
		['the recorder cannot start', (stream) => ((FakeRecorder.throws = 'start'), grants[0].resolve(stream)), 1]
	])('says "микрофон недоступен" where the tap hint shows, closing the stream, when %s', async (_, fail, stops) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const recorder = make();
		recorder.pointerDown(pointer(0, 0));
		const stream = grants[0].stream;
		fail(stream);
		await settle();
		expect(warn).toHaveBeenCalledWith('микрофон недоступен', expect.anything());
		expect(recorder.hint).toBe(MIC_UNAVAILABLE);
		expect(recorder.recording).toBe(false);
		// A quick release is no question about the gesture: the word about the microphone stays.
		recorder.pointerUp();
		await settle();
		expect(recorder.hint).toBe(MIC_UNAVAILABLE);
		expect(stream.stopped).toBe(stops);
		expect(files).toEqual([]);
		await vi.advanceTimersByTimeAsync(2600);
		expect(recorder.hint).toBeNull();
		warn.mockRestore();
	});

	it('stops the granted stream when the recorder throws, from the keyboard too, and leaves no locked state', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		FakeRecorder.throws = 'new';
		const recorder = make();
		recorder.click(keyboardClick);
		const pending = grants[0];
		pending.resolve(pending.stream);
		await settle();
		expect(pending.stream.stopped).toBe(1);
		expect([recorder.locked, recorder.recording, recorder.hint]).toEqual([false, false, MIC_UNAVAILABLE]);
		FakeRecorder.throws = 'start';
		recorder.click(keyboardClick);
		grants[1].resolve(grants[1].stream);
		await settle();
		expect(grants[1].stream.stopped).toBe(1);
		vi.mocked(console.warn).mockRestore();
	});

	it('drops a note stopped in one chat when another opens before the recorder reports; a later tap does not', async () => {
		const recorder = make();
		recorder.click(keyboardClick);
		const first = await grant(recorder);
		recorder.stop();
		recorder.abandon();
		await settle();
		expect(files).toEqual([]);
		expect(first.stopped).toBe(1);

		recorder.click(keyboardClick);
		await grant(recorder);
		recorder.stop();
		// A short tap right after the release discards only what it recorded itself.
		recorder.pointerDown(pointer(0, 0));
		recorder.pointerUp();
		await settle();
		expect(files).toHaveLength(1);
	});

	it('makes no file when the recorder delivered nothing', async () => {
		FakeRecorder.heard = [new Blob([])];
		const recorder = make();
		recorder.click(keyboardClick);
		const stream = await grant(recorder);
		recorder.stop();
		await settle();
		expect(files).toEqual([]);
		expect(stream.stopped).toBe(1);
	});

	it('keeps a discarded note discarded when the next recording starts before it reports', async () => {
		const recorder = make();
		recorder.click(keyboardClick);
		await grant(recorder);
		recorder.cancel();
		recorder.click(keyboardClick);
		await grant(recorder);
		await settle();
		expect(files).toEqual([]);
		recorder.stop();
		await settle();
		expect(files).toHaveLength(1);
	});
});

describe('voiceFile', () => {
	it.each([
		['audio/ogg;codecs=opus', 'voice.ogg', 'audio/ogg;codecs=opus'],
		['audio/webm', 'voice.webm', 'audio/webm'],
		['audio/mp4', 'voice.webm', 'audio/mp4'],
		['', 'voice.webm', 'audio/webm']
	])('%j is named %s', (type, name, fileType) => {
		const file = voiceFile([new Blob(['x'])], type);
		expect([file.name, file.type]).toEqual([name, fileType]);
	});
});

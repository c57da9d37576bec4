// Voice notes by hold-to-record on the microphone button: hold to record, release to send,
// slide left to discard, slide up to lock hands-free. A too-short tap only explains the
// gesture; the keyboard toggles a locked recording. Recordings stop by themselves at 300 s.
import { isTouch } from '../platform/viewport';

const TAP_MS = 400;
const HINT_MS = 2600;
const LOCK_DY = -48;
const CANCEL_DX = -70;
const CANCEL_NEAR_DX = -35;
const LOCK_NEAR_DY = -24;
const MAX_SECONDS = 300;

export const TAP_HINT_TOUCH = 'Чтобы записать голосовое сообщение, удерживайте кнопку микрофона.';
export const TAP_HINT_MOUSE = 'Чтобы записать голосовое сообщение, удерживайте кнопку мыши.';

/** Whether this browser can record at all. */
export function canRecord(): boolean {
	return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function';
}

/** The recording as a file: its type as the recorder reports it, named by its container. */
export function voiceFile(chunks: Blob[], recorderType: string): File {
	const type = recorderType || 'audio/webm';
	return new File(chunks, `voice.${type.includes('ogg') ? 'ogg' : 'webm'}`, { type });
}

interface Session {
	recorder: MediaRecorder;
	stream: MediaStream;
	chunks: Blob[];
}

function stopTracks(stream: MediaStream) {
	for (const track of stream.getTracks()) track.stop();
}

export class VoiceRecorder {
	holding = $state(false);
	locked = $state(false);
	recording = $state(false);
	dx = $state(0);
	dy = $state(0);
	seconds = $state(0);
	hint = $state<string | null>(null);
	readonly cancelling = $derived(this.holding && !this.locked && this.dx <= CANCEL_NEAR_DX);
	readonly lockNear = $derived(this.holding && !this.locked && this.dy <= LOCK_NEAR_DY);

	#wanted = false;
	// Asking the browser for the microphone: a second start meanwhile would open a second stream.
	#asking = false;
	#cancelled = false;
	#pressAt = 0;
	#pressX = 0;
	#pressY = 0;
	#session: Session | null = null;
	#ticker: ReturnType<typeof setInterval> | undefined;
	#hintTimer: ReturnType<typeof setTimeout> | undefined;
	#onfile: (file: File) => void;

	constructor(onfile: (file: File) => void) {
		this.#onfile = onfile;
	}

	pointerDown(event: PointerEvent) {
		event.preventDefault();
		if (this.holding || this.recording) return;
		(event.currentTarget as Element | null)?.setPointerCapture?.(event.pointerId);
		this.#pressAt = Date.now();
		this.#pressX = event.clientX;
		this.#pressY = event.clientY;
		this.dx = 0;
		this.dy = 0;
		this.holding = true;
		this.locked = false;
		this.#hideHint();
		void this.#start();
	}

	pointerMove(event: PointerEvent) {
		if (!this.holding || this.locked) return;
		this.dx = event.clientX - this.#pressX;
		this.dy = event.clientY - this.#pressY;
		if (this.dy <= LOCK_DY) {
			this.locked = true;
			this.holding = false;
			(event.currentTarget as Element | null)?.releasePointerCapture?.(event.pointerId);
		} else if (this.dx <= CANCEL_DX) {
			this.holding = false;
			this.cancel();
		}
	}

	/** Pointer up or pointer cancel. */
	pointerUp() {
		if (!this.holding) return;
		this.holding = false;
		if (Date.now() - this.#pressAt < TAP_MS) {
			this.cancel();
			this.#showHint();
		} else {
			this.stop();
		}
	}

	/** A click; only one without a pointer (the keyboard's) counts, pointers use the gesture. */
	click(event: MouseEvent) {
		if (event.detail !== 0) return;
		if (this.recording) {
			this.stop();
			return;
		}
		this.locked = true;
		void this.#start();
	}

	/** Ends the recording and hands the note over. */
	stop() {
		this.#wanted = false;
		this.holding = false;
		this.locked = false;
		if (!this.recording) return;
		this.recording = false;
		clearInterval(this.#ticker);
		const session = this.#session;
		this.#session = null;
		if (!session) return;
		// Decided now: a new recording may begin before this one reports that it stopped.
		const discard = this.#cancelled;
		session.recorder.onstop = () => this.#finish(session, discard);
		session.recorder.stop();
	}

	/** Ends the recording and discards it. */
	cancel() {
		this.#wanted = false;
		this.#cancelled = true;
		this.stop();
	}

	/** The composer is going: nothing is recorded or shown any more. */
	dispose() {
		this.cancel();
		this.#hideHint();
	}

	async #start() {
		if (this.recording || this.#asking) return;
		this.#wanted = true;
		this.#asking = true;
		let stream: MediaStream;
		try {
			stream = await navigator.mediaDevices.getUserMedia({ audio: true });
		} catch (reason) {
			console.warn('микрофон недоступен', reason);
			return;
		} finally {
			this.#asking = false;
		}
		if (!this.#wanted) {
			stopTracks(stream);
			return;
		}
		this.#cancelled = false;
		const session: Session = { recorder: new MediaRecorder(stream), stream, chunks: [] };
		session.recorder.ondataavailable = (event) => {
			if (event.data.size > 0) session.chunks.push(event.data);
		};
		this.#session = session;
		session.recorder.start();
		this.recording = true;
		this.seconds = 0;
		this.#ticker = setInterval(() => {
			this.seconds += 1;
			if (this.seconds >= MAX_SECONDS) this.stop();
		}, 1000);
	}

	#finish(session: Session, discard: boolean) {
		stopTracks(session.stream);
		if (discard || session.chunks.length === 0) return;
		this.#onfile(voiceFile(session.chunks, session.recorder.mimeType));
	}

	#showHint() {
		this.#hideHint();
		this.hint = isTouch() ? TAP_HINT_TOUCH : TAP_HINT_MOUSE;
		this.#hintTimer = setTimeout(() => (this.hint = null), HINT_MS);
	}

	#hideHint() {
		clearTimeout(this.#hintTimer);
		this.hint = null;
	}
}

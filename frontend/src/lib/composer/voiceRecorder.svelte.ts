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
export const MIC_UNAVAILABLE = 'микрофон недоступен';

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
	/** Decided when the recording stops; the chat changing before the recorder reports still drops it. */
	discard: boolean;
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
	// Stopped recordings whose recorder has not yet reported the end.
	#finishing = new Set<Session>();
	// The microphone failed during this press: its release is no short tap to explain.
	#failed = false;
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
		this.#failed = false;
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
			if (!this.#failed) this.#showHint(isTouch() ? TAP_HINT_TOUCH : TAP_HINT_MOUSE);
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
		session.discard = this.#cancelled;
		this.#finishing.add(session);
		session.recorder.onstop = () => {
			this.#finishing.delete(session);
			this.#finish(session);
		};
		session.recorder.stop();
	}

	/** Ends the recording and discards it. */
	cancel() {
		this.#wanted = false;
		this.#cancelled = true;
		this.stop();
	}

	/** Another chat opened: the recording and any note not yet handed over are dropped, never sent there. */
	abandon() {
		for (const session of this.#finishing) session.discard = true;
		this.cancel();
	}

	/** The composer is going: nothing is recorded or shown any more. */
	dispose() {
		this.abandon();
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
			this.#unavailable(reason);
			return;
		} finally {
			this.#asking = false;
		}
		if (!this.#wanted) {
			stopTracks(stream);
			return;
		}
		this.#cancelled = false;
		let session: Session;
		try {
			session = { recorder: new MediaRecorder(stream), stream, chunks: [], discard: false };
			session.recorder.ondataavailable = (event) => {
				if (event.data.size > 0) session.chunks.push(event.data);
			};
			session.recorder.start();
		} catch (reason) {
			// The microphone was granted: it must not stay open for a recorder that never ran.
			stopTracks(stream);
			this.#unavailable(reason);
			return;
		}
		this.#session = session;
		this.recording = true;
		this.seconds = 0;
		this.#ticker = setInterval(() => {
			this.seconds += 1;
			if (this.seconds >= MAX_SECONDS) this.stop();
		}, 1000);
	}

	#finish(session: Session) {
		stopTracks(session.stream);
		if (session.discard || session.chunks.length === 0) return;
		this.#onfile(voiceFile(session.chunks, session.recorder.mimeType));
	}

	/** Logged, and said where the short-tap hint shows: the hold alone would give the user no word. */
	#unavailable(reason: unknown) {
		console.warn(MIC_UNAVAILABLE, reason);
		this.#failed = true;
		this.#wanted = false;
		// Nothing records: the hold and a keyboard start both end here, so only the notice shows.
		this.holding = false;
		this.locked = false;
		this.#showHint(MIC_UNAVAILABLE);
	}

	#showHint(text: string) {
		this.#hideHint();
		this.hint = text;
		this.#hintTimer = setTimeout(() => (this.hint = null), HINT_MS);
	}

	#hideHint() {
		clearTimeout(this.#hintTimer);
		this.hint = null;
	}
}

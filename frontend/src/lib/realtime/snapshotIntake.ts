// Every engine state carries the whole snapshot as new objects. The page keeps each record that
// did not change as the object it already holds, and each channel's messages as one list that
// stays the same object while none of its messages changed: what the screens derive from a
// channel (the open list's rows, a channel's latest activity) is then worked out again only for
// the channel that changed, and a state that changed nothing reaches no screen.
import { get } from 'svelte/store';
import { sameJson } from './sameJson';
import { sameMessage } from './sameMessage';
import { clientState, type EngineChannel, type EngineSnapshot, type Message } from './snapshot';

type ChannelIndex = Map<string, Message[]>;

const indexes = new WeakMap<readonly Message[], ChannelIndex>();
const highestSeqs = new WeakMap<readonly Message[], number>();
const NO_MESSAGES: Message[] = Object.freeze([]) as unknown as Message[];

function groupByChannel(messages: readonly Message[]): ChannelIndex {
	const index: ChannelIndex = new Map();
	for (const message of messages) {
		const list = index.get(message.channel_id);
		if (list === undefined) index.set(message.channel_id, [message]);
		else list.push(message);
	}
	return index;
}

/** The snapshot's messages by channel, in the snapshot's order; worked out once per list. */
export function channelIndex(messages: readonly Message[]): ReadonlyMap<string, Message[]> {
	let index = indexes.get(messages);
	if (index === undefined) {
		index = groupByChannel(messages);
		indexes.set(messages, index);
	}
	return index;
}

/** One channel's messages in the snapshot's order. The list is shared: callers never change it. */
export function channelMessages(messages: readonly Message[], channelId: string): Message[] {
	return channelIndex(messages).get(channelId) ?? NO_MESSAGES;
}

/**
 * The highest `seq` among one channel's messages, 0 for none. Worked out once per channel list: by
 * the intake's own pass for a list it made, so that reading the open channel costs no pass of its own.
 */
export function highestSeqOf(messages: readonly Message[], channelId: string): number {
	const list = channelMessages(messages, channelId);
	let highest = highestSeqs.get(list);
	if (highest === undefined) {
		highest = 0;
		for (const message of list) if (message.seq > highest) highest = message.seq;
		highestSeqs.set(list, highest);
	}
	return highest;
}

/** One channel's messages as `next` is gone through: the earlier list and what is kept so far. */
interface ChannelRun {
	readonly earlier: readonly Message[] | undefined;
	readonly kept: Message[];
	/** Whether every message kept so far is the earlier one at its place. */
	same: boolean;
	byKey: Map<string, Message> | null;
	/** How many messages were looked for by a walk of `earlier`, before `byKey` is built. */
	walks: number;
	highest: number;
}

// A message new at the end of a long channel is not at any place of the earlier list: a map of
// that whole list for it would cost more than the rest of the state. The first few messages out
// of place are looked for by a walk from the end; a run with more builds the map once.
const WALKS_BEFORE_MAP = 4;

/** The earlier message with `key`, the last one where several have it (as a map of the list keeps). */
function earlierWithKey(run: ChannelRun, earlier: readonly Message[], key: string): Message | undefined {
	if (run.byKey === null && run.walks < WALKS_BEFORE_MAP) {
		run.walks += 1;
		for (let i = earlier.length - 1; i >= 0; i--) if (earlier[i].client_msg_id === key) return earlier[i];
		return undefined;
	}
	run.byKey ??= new Map(earlier.map((held) => [held.client_msg_id, held]));
	return run.byKey.get(key);
}

/** `message` as the earlier object where that equals it; it goes next into `run`. */
function keepOne(run: ChannelRun, message: Message): Message {
	const at = run.kept.length;
	const { earlier } = run;
	if (earlier === undefined) return message;
	// Messages mostly keep their places: the one at the same place is tried first.
	let candidate: Message | undefined = earlier[at];
	if (candidate?.client_msg_id !== message.client_msg_id) candidate = earlierWithKey(run, earlier, message.client_msg_id);
	const chosen = candidate !== undefined && sameMessage(candidate, message) ? candidate : message;
	if (chosen !== earlier[at]) run.same = false;
	return chosen;
}

// One pass over `next`. A channel's messages mostly come one after another, so its run is looked
// up again only where the channel changes.
function keepMessages(earlier: readonly Message[], next: readonly Message[]): Message[] {
	const earlierIndex = channelIndex(earlier);
	const runs = new Map<string, ChannelRun>();
	let run: ChannelRun | undefined;
	let runChannel: string | undefined;
	let same = earlier.length === next.length;
	const kept: Message[] = [];
	for (let i = 0; i < next.length; i++) {
		const message = next[i];
		if (run === undefined || message.channel_id !== runChannel) {
			runChannel = message.channel_id;
			run = runs.get(runChannel);
			if (run === undefined) {
				const list = earlierIndex.get(runChannel);
				run = { earlier: list, kept: [], same: list !== undefined, byKey: null, walks: 0, highest: 0 };
				runs.set(runChannel, run);
			}
		}
		const chosen = keepOne(run, message);
		if (chosen.seq > run.highest) run.highest = chosen.seq;
		run.kept.push(chosen);
		kept.push(chosen);
		if (chosen !== earlier[i]) same = false;
	}
	if (same) return earlier as Message[];
	const index: ChannelIndex = new Map();
	for (const [channelId, { earlier: list, kept: channel, same: unchanged, highest }] of runs) {
		// A channel none of whose messages changed keeps its list itself.
		if (unchanged && list !== undefined && list.length === channel.length) index.set(channelId, list as Message[]);
		else {
			index.set(channelId, channel);
			highestSeqs.set(channel, highest);
		}
	}
	indexes.set(kept, index);
	return kept;
}

function keepList<T>(earlier: T[], next: T[]): T[] {
	if (earlier.length !== next.length) {
		return next.map((item) => earlier.find((held) => sameJson(held, item)) ?? item);
	}
	let same = true;
	const kept = next.map((item, i) => {
		if (sameJson(earlier[i], item)) return earlier[i];
		same = false;
		return item;
	});
	return same ? earlier : kept;
}

function keepValue<T>(earlier: T, next: T): T {
	return sameJson(earlier, next) ? earlier : next;
}

/** `next` with every part that equals `earlier`'s being that part of `earlier`; `earlier` itself when nothing changed. */
export function keepUnchanged(earlier: EngineSnapshot, next: EngineSnapshot): EngineSnapshot {
	const kept: EngineSnapshot = {
		channels: keepList<EngineChannel>(earlier.channels, next.channels),
		messages: keepMessages(earlier.messages, next.messages),
		online_users: keepValue(earlier.online_users, next.online_users),
		unread: keepValue(earlier.unread, next.unread),
		mentions: keepValue(earlier.mentions, next.mentions)
	};
	const unchanged = (Object.keys(kept) as (keyof EngineSnapshot)[]).every((part) => kept[part] === earlier[part]);
	return unchanged ? earlier : kept;
}

/** Hands the engine's state to `clientState`, keeping what did not change. */
export function publishSnapshot(next: EngineSnapshot): void {
	const earlier = get(clientState);
	const kept = keepUnchanged(earlier, next);
	if (kept !== earlier) clientState.set(kept);
}

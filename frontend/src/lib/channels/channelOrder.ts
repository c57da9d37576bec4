// The channel list's order: pinned channels first in the order they were pinned, then what
// needs attention (mentions, then unread), then the most recently active.
import type { Channel } from '../api/records';
import type { Message } from '../realtime/snapshot';
import { channelIndex } from '../realtime/snapshotIntake';

export interface ChannelCounts {
	unread: Record<string, number>;
	mentions: Record<string, number>;
	/** Channel id → time of its latest message, in milliseconds. */
	activity: Record<string, number>;
}

export interface OrderedChannels {
	pinned: Channel[];
	others: Channel[];
}

function timeOf(text: string | null | undefined): number {
	const time = text ? Date.parse(text) : NaN;
	return Number.isNaN(time) ? 0 : time;
}

// A channel's list of messages stays the same object while none of them changes.
const latestOfList = new WeakMap<readonly Message[], number | null>();
// So does every message that did not change: a list that got one more message reads one time
// anew, not one per message.
const createdTimes = new WeakMap<Message, number>();

function createdTime(message: Message): number {
	let time = createdTimes.get(message);
	if (time === undefined) {
		time = timeOf(message.created_at);
		createdTimes.set(message, time);
	}
	return time;
}

function latestOf(list: readonly Message[]): number | null {
	let latest = latestOfList.get(list);
	if (latest !== undefined) return latest;
	latest = null;
	for (const message of list) {
		if (!message.created_at) continue;
		const time = createdTime(message);
		if (latest === null || time > latest) latest = time;
	}
	latestOfList.set(list, latest);
	return latest;
}

/** For each channel, the latest `created_at` among its messages; messages without one are skipped. */
export function activityOf(messages: readonly Message[]): Record<string, number> {
	const activity: Record<string, number> = {};
	for (const [channelId, list] of channelIndex(messages)) {
		const latest = latestOf(list);
		if (latest !== null) activity[channelId] = latest;
	}
	return activity;
}

// Array.prototype.sort is stable, so equal keys keep the server's order.
export function orderChannels(channels: readonly Channel[], counts: ChannelCounts): OrderedChannels {
	const pinnedAt = (channel: Channel) => channel.pinned_at ?? '';
	const pinned = channels
		.filter((channel) => channel.pinned === true)
		.sort((a, b) => (pinnedAt(a) < pinnedAt(b) ? -1 : pinnedAt(a) > pinnedAt(b) ? 1 : 0));
	const flag = (map: Record<string, number>, id: string) => ((map[id] ?? 0) > 0 ? 1 : 0);
	const active = (channel: Channel) => counts.activity[channel.id] ?? timeOf(channel.created_at);
	const others = channels
		.filter((channel) => channel.pinned !== true)
		.sort(
			(a, b) =>
				flag(counts.mentions, b.id) - flag(counts.mentions, a.id) ||
				flag(counts.unread, b.id) - flag(counts.unread, a.id) ||
				active(b) - active(a)
		);
	return { pinned, others };
}

function sameList(earlier: readonly Channel[], next: readonly Channel[]): boolean {
	return earlier.length === next.length && earlier.every((channel, i) => channel === next[i]);
}

/**
 * `next`, where a list holds the very channels of `earlier`'s in the same order, with that list of
 * `earlier`; `earlier` itself when both do. The list then moves nothing for a change of its counts:
 * its reorder animation measures every row, and a new list would make it lay the page out for that.
 */
export function keepOrder(earlier: OrderedChannels | null, next: OrderedChannels): OrderedChannels {
	if (earlier === null) return next;
	const pinned = sameList(earlier.pinned, next.pinned) ? earlier.pinned : next.pinned;
	const others = sameList(earlier.others, next.others) ? earlier.others : next.others;
	return pinned === earlier.pinned && others === earlier.others ? earlier : { pinned, others };
}

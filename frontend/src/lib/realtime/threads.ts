// Thread summaries by root message id, from thread_reply frames and the page's REST loads.
import { writable } from 'svelte/store';
import { isFrame, numberField, textField, type Frame } from './frameFields';

export interface ThreadInfo {
	thread_channel_id: string;
	parent_channel_id: string;
	root_message_id: string;
	reply_count: number;
	last_reply_at: string | null;
}

export const threads = writable<Record<string, ThreadInfo>>({});

function threadOf(record: Frame, idKey: 'thread_channel_id' | 'id'): ThreadInfo | null {
	const thread_channel_id = textField(record, idKey);
	const parent_channel_id = textField(record, 'parent_channel_id');
	const root_message_id = textField(record, 'root_message_id');
	if (thread_channel_id === null || parent_channel_id === null || root_message_id === null) return null;
	return {
		thread_channel_id,
		parent_channel_id,
		root_message_id,
		reply_count: numberField(record, 'reply_count') ?? 0,
		last_reply_at: textField(record, 'last_reply_at')
	};
}

function store(infos: (ThreadInfo | null)[]): void {
	threads.update((all) => {
		const next = { ...all };
		for (const info of infos) if (info !== null) next[info.root_message_id] = info;
		return next;
	});
}

export function applyThreadReply(frame: Frame): void {
	store([threadOf(frame, 'thread_channel_id')]);
}

/** The REST list's thread records, whose `id` is the thread's channel id. */
export function mergeThreads(list: unknown[]): void {
	store(list.map((record) => (isFrame(record) ? threadOf(record, 'id') : null)));
}

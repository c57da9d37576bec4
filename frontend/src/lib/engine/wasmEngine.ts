// The WebAssembly engine as the page sees it (the browser build of the shared core). Every
// Promise rejects with a plain string; `state` throws one.

export interface WasmEngine {
	hydrateChannels(channelsJson: string): Promise<void>;
	/** Resolves to the sync report as JSON text. */
	sync(): Promise<string>;
	/** Resolves to the new message's client message id; the message is sent by `flush`. */
	enqueueMessage(channelId: string, draftJson: string): Promise<string>;
	flush(): Promise<void>;
	applyEvent(json: string): Promise<void>;
	/** The texts of frames that arrived together, in order, with one publication; texts that are no frame are passed over. */
	applyEvents(texts: string[]): Promise<void>;
	/** Empties the online set during the call; the Promise republishes the state. */
	clearPresence(): Promise<void>;
	markRead(channelId: string, seq: number): Promise<void>;
	loadOlder(channelId: string, beforeSeq: number, limit: number): Promise<number>;
	setToken(token: string): void;
	/** The last published snapshot as JSON text. */
	state(): string;
	free(): void;
}

/** Loads the module once per page, then creates an engine with a fresh client id. */
export type CreateWasmEngine = (baseUrl: string, token: string, userId: string) => Promise<WasmEngine>;

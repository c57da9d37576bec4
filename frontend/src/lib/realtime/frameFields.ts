// Realtime frames come from the server: a field is used only when it has the expected type.

export type Frame = Record<string, unknown>;

export function isFrame(value: unknown): value is Frame {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function textField(frame: Frame, key: string): string | null {
	const value = frame[key];
	return typeof value === 'string' ? value : null;
}

export function numberField(frame: Frame, key: string): number | null {
	const value = frame[key];
	return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

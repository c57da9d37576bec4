// The single owner of the signed-in state: the bearer token, the user and the refresh token.
// It keeps them across restarts, renews the token shortly before it expires (one request at a
// time, whoever asks), hands each new token on, and ends the session when the server refuses
// a renewal or revokes this session.
import { getDeviceReport } from '../device/deviceReport';
import { plainError } from '../http/plainError';
import { apiFetch, usesNativeRest } from '../http/transport';
import { clearStoredSession, readStoredSession, writeStoredSession } from './sessionStorage';
import { tokenClaims } from './tokenClaims';

export interface AuthResponse {
	token: string;
	user: unknown;
	refresh_token?: string | null;
	expires_in?: number | null;
}

export interface StoredSession {
	token: string;
	user: unknown;
	refresh_token: string | null;
}

export class SessionExpired extends Error {
	constructor() {
		super('session expired');
		this.name = 'SessionExpired';
	}
}

export const REFRESH_MARGIN_MS = 60_000;
export const RETRY_DELAY_MS = 30_000;
export const MIN_TIMER_DELAY_MS = 1_000;

let current: StoredSession | null = null;
// Milliseconds since the epoch; 0 while the expiry is unknown, in which case the token is
// renewed only when the server refuses it (a timed renewal would repeat without end).
let expiry = 0;
let inFlight: Promise<void> | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
const tokenListeners = new Set<(token: string) => void>();
const expiredListeners = new Set<() => void>();
const otherRevokedListeners = new Set<(sessionId: string) => void>();

function listenTo<T extends unknown[]>(listeners: Set<(...args: T) => void>, listener: (...args: T) => void): () => void {
	listeners.add(listener);
	return () => {
		listeners.delete(listener);
	};
}

function endedOnItsOwn(): void {
	clearSession();
	for (const listener of expiredListeners) listener();
}

function sessionOf(record: { token: string; user: unknown; refresh_token?: string | null }): StoredSession {
	return { token: record.token, user: record.user, refresh_token: record.refresh_token ?? null };
}

function isAuthResponse(value: unknown): value is AuthResponse {
	if (typeof value !== 'object' || value === null) return false;
	const reply = value as Record<string, unknown>;
	return typeof reply.token === 'string' && reply.token !== '' && reply.user !== undefined && reply.user !== null;
}

function cancelTimer(): void {
	if (timer !== null) clearTimeout(timer);
	timer = null;
}

function startTimer(delay: number): void {
	cancelTimer();
	timer = setTimeout(refreshTick, delay);
}

function scheduleRefresh(): void {
	cancelTimer();
	if (current === null || expiry === 0) return;
	startTimer(Math.max(expiry - REFRESH_MARGIN_MS - Date.now(), MIN_TIMER_DELAY_MS));
}

async function refreshTick(): Promise<void> {
	timer = null;
	try {
		await refreshNow();
	} catch (error) {
		if (!(error instanceof SessionExpired) && current !== null) startTimer(RETRY_DELAY_MS);
	}
}

export function adoptSession(reply: AuthResponse): StoredSession {
	current = sessionOf(reply);
	const { exp } = tokenClaims(reply.token);
	const lifetime = reply.expires_in;
	if (exp) expiry = exp * 1000;
	else if (typeof lifetime === 'number' && Number.isFinite(lifetime) && lifetime > 0) {
		expiry = Date.now() + lifetime * 1000;
	} else expiry = 0;
	writeStoredSession(JSON.stringify(current));
	for (const listener of tokenListeners) listener(current.token);
	scheduleRefresh();
	return current;
}

export function restoreSession(): StoredSession | null {
	const text = readStoredSession();
	if (text === null) return null;
	let record: unknown;
	try {
		record = JSON.parse(text);
	} catch {
		return null;
	}
	if (!isAuthResponse(record)) return null;
	current = sessionOf(record);
	expiry = (tokenClaims(current.token).exp ?? 0) * 1000;
	scheduleRefresh();
	return current;
}

export function hasStoredSession(): boolean {
	return readStoredSession() !== null;
}

export function currentSessionId(): string | null {
	return current === null ? null : (tokenClaims(current.token).sid ?? null);
}

export async function getValidToken(): Promise<string | null> {
	if (current === null) return null;
	if (expiry === 0 || Date.now() < expiry - REFRESH_MARGIN_MS) return current.token;
	try {
		await refreshNow();
	} catch (error) {
		if (error instanceof SessionExpired) throw error;
		// Any other failure keeps the old token; the server's answer decides what happens next.
	}
	return current?.token ?? null;
}

/** Renews the token; every caller at the same time shares one request. */
export function refreshNow(): Promise<void> {
	if (inFlight === null) {
		inFlight = refreshSession().finally(() => {
			inFlight = null;
		});
	}
	return inFlight;
}

async function refreshSession(): Promise<void> {
	const session = current;
	if (session === null) throw new SessionExpired();
	const device = await getDeviceReport();
	const body = usesNativeRest() ? { refresh_token: session.refresh_token, device } : { device };
	const reply = await apiFetch('/auth/refresh', {
		method: 'POST',
		headers: { 'content-type': 'application/json' },
		body: JSON.stringify(body)
	});
	// Signed out, or signed in anew, while the request ran: its answer is about a session
	// that no longer exists and must neither revive nor end the current one.
	if (current !== session) {
		if (current === null) throw new SessionExpired();
		return;
	}
	if (reply.status === 401 || reply.status === 403) {
		endedOnItsOwn();
		throw new SessionExpired();
	}
	if (!reply.ok) throw await plainError(reply);
	const renewed: unknown = await reply.json();
	if (!isAuthResponse(renewed)) throw new Error('token refresh: the reply carries no token');
	adoptSession(renewed);
}

export function handleSessionRevoked(sessionId: string): void {
	if (current !== null && sessionId === currentSessionId()) {
		endedOnItsOwn();
		return;
	}
	for (const listener of otherRevokedListeners) listener(sessionId);
}

/** Each listener below runs until the function it returns is called. */
export function onOtherSessionRevoked(listener: (sessionId: string) => void): () => void {
	return listenTo(otherRevokedListeners, listener);
}

/** Receives each newly adopted token. */
export function onTokenChanged(listener: (token: string) => void): () => void {
	return listenTo(tokenListeners, listener);
}

/** Runs when the session ends on its own: a refused renewal or this session revoked. */
export function onSessionExpired(listener: () => void): () => void {
	return listenTo(expiredListeners, listener);
}

export function clearSession(): void {
	current = null;
	expiry = 0;
	cancelTimer();
	clearStoredSession();
}

export async function signOut(): Promise<void> {
	const ended = current;
	clearSession();
	if (ended === null) return;
	const init: RequestInit = usesNativeRest()
		? {
				method: 'POST',
				headers: { 'content-type': 'application/json' },
				body: JSON.stringify({ refresh_token: ended.refresh_token })
			}
		: { method: 'POST' };
	try {
		await apiFetch('/auth/logout', init);
	} catch (error) {
		console.warn('sign-out did not reach the server', error);
	}
}

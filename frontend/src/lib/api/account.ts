// Sign-in, account creation, the profile and the account's sessions.
import { getDeviceReport } from '../device/deviceReport';
import { authedFetch } from '../session/authedFetch';
import { okCheck, readJson } from '../http/replies';
import { apiFetch } from '../http/transport';
import { pathSegment } from './pathSegment';
import type { AuthResponse, PresenceMode, Profile, SessionList } from './records';
import { authedBytes, authedRequest, jsonRequest } from './requests';

/** `login` to an account whose e-mail address was never confirmed. */
export class EmailNotVerified extends Error {
	readonly email: string;

	constructor(email: string) {
		super('email_not_verified');
		this.name = 'EmailNotVerified';
		this.email = email;
	}
}

export interface Registration {
	email: string;
	username: string;
	password: string;
	first_name?: string;
	last_name?: string;
	middle_name?: string;
}

export type ProfileChange =
	| { presence_mode: PresenceMode }
	| { clear_status: true }
	| { status_emoji: string | null; status_text: string | null; status_expires_at?: string };

export async function register(account: Registration): Promise<{ email: string }> {
	const body: Record<string, string> = { email: account.email, username: account.username, password: account.password };
	for (const key of ['first_name', 'last_name', 'middle_name'] as const) {
		const name = account[key];
		if (name !== undefined && name.trim() !== '') body[key] = name;
	}
	return readJson(await apiFetch('/auth/register', jsonRequest('POST', body)));
}

export async function verifyCode(email: string, code: string): Promise<AuthResponse> {
	const device = await getDeviceReport();
	return readJson(await apiFetch('/auth/verify-code', jsonRequest('POST', { email, code, device })));
}

export async function resendCode(email: string): Promise<void> {
	return okCheck(await apiFetch('/auth/resend-code', jsonRequest('POST', { email })));
}

function refusalCode(text: string): unknown {
	try {
		const body: unknown = JSON.parse(text);
		return typeof body === 'object' && body !== null ? (body as Record<string, unknown>).code : undefined;
	} catch {
		return undefined;
	}
}

export async function login(email: string, password: string): Promise<AuthResponse> {
	const device = await getDeviceReport();
	const reply = await apiFetch('/auth/login', jsonRequest('POST', { email, password, device }));
	if (reply.status === 403 && refusalCode(await reply.clone().text()) === 'email_not_verified') {
		throw new EmailNotVerified(email);
	}
	return readJson(reply);
}

export async function usernameAvailable(username: string): Promise<{ available: boolean }> {
	return readJson(await apiFetch(`/auth/username-available?username=${encodeURIComponent(username)}`));
}

export async function getMe(token: string): Promise<Profile> {
	return readJson(await authedFetch('/users/me', authedRequest(token, 'GET')));
}

function changeBody(change: ProfileChange): ProfileChange {
	if ('presence_mode' in change) return { presence_mode: change.presence_mode };
	if ('clear_status' in change) return { clear_status: true };
	return { status_emoji: change.status_emoji, status_text: change.status_text, status_expires_at: change.status_expires_at };
}

export async function updateMe(token: string, change: ProfileChange): Promise<Profile> {
	return readJson(await authedFetch('/users/me', authedRequest(token, 'PATCH', changeBody(change))));
}

export async function uploadAvatar(token: string, image: Blob): Promise<void> {
	const init = authedBytes(token, 'PUT', image, image.type || 'application/octet-stream');
	return okCheck(await authedFetch('/users/me/avatar', init));
}

export async function deleteAvatar(token: string): Promise<void> {
	return okCheck(await authedFetch('/users/me/avatar', authedRequest(token, 'DELETE')));
}

/** Where a user's picture is; `version` tells a changed picture from the one a cache holds. */
export function avatarPath(userId: string, version = 0): string {
	const path = `/users/${pathSegment(userId)}/avatar`;
	return version === 0 ? path : `${path}?v=${version}`;
}

export async function listSessions(token: string): Promise<SessionList> {
	return readJson(await authedFetch('/users/me/sessions', authedRequest(token, 'GET')));
}

export async function terminateSession(token: string, sessionId: string): Promise<void> {
	const reply = await authedFetch(`/users/me/sessions/${pathSegment(sessionId)}`, authedRequest(token, 'DELETE'));
	return okCheck(reply, { notFoundIsDone: true });
}

export async function terminateOtherSessions(token: string): Promise<{ terminated: number }> {
	return readJson(await authedFetch('/users/me/sessions', authedRequest(token, 'DELETE')));
}

// Workspaces, their logos, members and roles, and the people search.
import { authedFetch } from '../session/authedFetch';
import { okCheck, readJson } from '../http/replies';
import { usesNativeRest } from '../http/transport';
import { pathSegment } from './pathSegment';
import type { Member, Person, Role, Workspace } from './records';
import { authedBytes, authedRequest } from './requests';

export interface NewWorkspace {
	name: string;
	slug: string;
	color: string;
	invites: string[];
}

const workspacePath = (id: string) => `/workspaces/${pathSegment(id)}`;

export async function listWorkspaces(token: string): Promise<Workspace[]> {
	return readJson(await authedFetch('/workspaces', authedRequest(token, 'GET')));
}

export async function createWorkspace(token: string, workspace: NewWorkspace): Promise<Workspace> {
	const { name, slug, color, invites } = workspace;
	return readJson(await authedFetch('/workspaces', authedRequest(token, 'POST', { name, slug, color, invites })));
}

// In a shell the page's own origin serves the embedded files, not the server, so a logo is
// fetched through the REST path into an object URL, once per workspace until it changes.
const logoUrls = new Map<string, Promise<string | null>>();

async function fetchLogo(path: string): Promise<string | null> {
	const reply = await authedFetch(path);
	return reply.ok ? URL.createObjectURL(await reply.blob()) : null;
}

/** An image source for the workspace's logo; null in a shell when the server has none. */
export function workspaceLogoSrc(workspaceId: string): Promise<string | null> {
	const path = `${workspacePath(workspaceId)}/logo`;
	if (!usesNativeRest()) return Promise.resolve(path);
	let url = logoUrls.get(workspaceId);
	if (url === undefined) {
		url = fetchLogo(path);
		url.catch(() => logoUrls.delete(workspaceId));
		logoUrls.set(workspaceId, url);
	}
	return url;
}

function forgetLogo(workspaceId: string): void {
	const url = logoUrls.get(workspaceId);
	logoUrls.delete(workspaceId);
	url?.then((held) => held && URL.revokeObjectURL(held), () => {});
}

export async function uploadWorkspaceLogo(token: string, workspaceId: string, image: Blob): Promise<void> {
	const init = authedBytes(token, 'PUT', image, image.type || 'application/octet-stream');
	await okCheck(await authedFetch(`${workspacePath(workspaceId)}/logo`, init));
	forgetLogo(workspaceId);
}

export async function listMembers(token: string, workspaceId: string): Promise<Member[]> {
	return readJson(await authedFetch(`${workspacePath(workspaceId)}/members`, authedRequest(token, 'GET')));
}

export async function addWorkspaceMember(token: string, workspaceId: string, userId: string): Promise<void> {
	const init = authedRequest(token, 'POST', { user_id: userId });
	return okCheck(await authedFetch(`${workspacePath(workspaceId)}/members`, init));
}

export async function listRoles(token: string, workspaceId: string): Promise<Role[]> {
	return readJson(await authedFetch(`${workspacePath(workspaceId)}/roles`, authedRequest(token, 'GET')));
}

export async function searchUsers(token: string, query: string): Promise<Person[]> {
	return readJson(await authedFetch(`/users/search?q=${encodeURIComponent(query)}`, authedRequest(token, 'GET')));
}

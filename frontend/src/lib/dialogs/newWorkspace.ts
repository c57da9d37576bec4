// Creating a workspace from the dialog's form: the workspace with its invites, then its logo.
import { ServerApi } from '../api/serverApi';
import type { Workspace } from '../api/records';
import { workspaceSlug } from './rules';

export const SWATCHES = ['#357ae8', '#46b586', '#ba83f0', '#d9a13c'] as const;

export interface WorkspaceForm {
	name: string;
	color: string;
	invites: string[];
	logo: File | null;
}

/**
 * Creates the workspace; a logo that fails to upload is left out silently, and the workspace
 * shows its colour and initial instead.
 */
export async function createWorkspace(token: string, form: WorkspaceForm, nowMs = Date.now()): Promise<Workspace> {
	const name = form.name.trim();
	const workspace = await ServerApi.createWorkspace(token, {
		name,
		slug: workspaceSlug(name, nowMs),
		color: form.color,
		invites: form.invites
	});
	if (form.logo === null) return workspace;
	try {
		await ServerApi.uploadWorkspaceLogo(token, workspace.id, form.logo);
		return { ...workspace, has_logo: true };
	} catch (error) {
		console.error('uploading the workspace logo failed', error);
		return workspace;
	}
}

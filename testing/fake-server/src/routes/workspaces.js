// Workspaces, their logos, members and roles.
import { ApiError, badRequest, conflict, forbidden, jsonBody, notFound, requireString, sendBytes, sendEmpty, sendJson } from '../http-util.js';
import { memberJson, workspaceJson } from '../views.js';
import { newChannel } from '../state.js';

const SLUG_RE = /^[a-z0-9а-яё-]{1,100}$/u;
const COLOR_RE = /^#[0-9a-fA-F]{3,8}$/;
const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
const LOGO_MAX = 5 * 1024 * 1024;

export function register(router) {
  router.add('GET', '/workspaces', listWorkspaces);
  router.add('POST', '/workspaces', createWorkspace);
  router.add('PUT', '/workspaces/:w/logo', uploadLogo);
  router.add('GET', '/workspaces/:w/logo', logoImage, { auth: false });
  router.add('GET', '/workspaces/:w/members', listMembers);
  router.add('POST', '/workspaces/:w/members', addMember);
  router.add('GET', '/workspaces/:w/roles', listRoles);
}

// The workspace of a route, for one of its members.
export function memberWorkspace(state, userId, workspaceId) {
  const ws = state.workspaces.get(workspaceId);
  if (!ws || !ws.members.has(userId)) throw notFound('no such workspace');
  return ws;
}

function listWorkspaces({ state, user, res }) {
  sendJson(res, 200, state.workspacesOf(user.id).map(workspaceJson));
}

// A new workspace starts with a "general" channel, its creator as owner and the invited people as members.
function createWorkspace({ state, user, req, res }) {
  const body = jsonBody(req);
  const name = requireString(body, 'name', { max: 100 }).trim();
  const slug = requireString(body, 'slug', { max: 100 });
  if (!SLUG_RE.test(slug)) throw badRequest('"slug" may hold only a-z, а-я, ё, 0-9 and "-"');
  if ([...state.workspaces.values()].some((w) => w.slug === slug)) throw conflict('the slug is taken', 'slug_taken');
  const color = body.color ?? null;
  if (color !== null && (typeof color !== 'string' || !COLOR_RE.test(color))) throw badRequest('"color" must be a colour such as #4f7cff');
  const invites = body.invites ?? [];
  if (!Array.isArray(invites) || invites.some((u) => typeof u !== 'string')) throw badRequest('"invites" must be a list of usernames');
  const invited = invites.map((username) => {
    const u = state.userByUsername(username.replace(/^@/, ''));
    if (!u) throw badRequest(`no user @${username}`);
    return u;
  });
  const now = new Date().toISOString();
  const ws = {
    id: state.newId('w-'), name, slug, color, logo: null, owner_id: user.id,
    members: new Map([[user.id, { role: 'owner', roles: [] }]]), roles: [], created_at: now,
  };
  for (const u of invited) if (!ws.members.has(u.id)) ws.members.set(u.id, { role: 'member', roles: [] });
  state.workspaces.set(ws.id, ws);
  const general = newChannel({ id: state.newId('c-'), workspace_id: ws.id, name: 'general', kind: 'standard', created_at: now, created_by: user.id });
  state.channels.set(general.id, general);
  sendJson(res, 201, workspaceJson(ws));
}

function uploadLogo({ state, user, params, req, res }) {
  const ws = memberWorkspace(state, user.id, params.w);
  if (ws.members.get(user.id).role !== 'owner') throw forbidden('only the owner can change the logo');
  const mime = (req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (!LOGO_TYPES.includes(mime)) throw new ApiError(415, 'the logo must be PNG, JPEG or WebP');
  if (req.body.length === 0 || req.body.length > LOGO_MAX) throw new ApiError(413, 'the logo must be between 1 byte and 5 MB');
  ws.logo = { mime, bytes: req.body };
  sendEmpty(res, 204);
}

function logoImage({ state, params, res }) {
  const ws = state.workspaces.get(params.w);
  if (!ws?.logo) throw notFound('no logo');
  sendBytes(res, 200, ws.logo.bytes, ws.logo.mime, { 'cache-control': 'private, max-age=60' });
}

function listMembers({ state, user, params, res }) {
  const ws = memberWorkspace(state, user.id, params.w);
  sendJson(res, 200, [...ws.members].map(([id, m]) => memberJson(state.users.get(id), m)));
}

function addMember({ state, user, params, req, res }) {
  const ws = memberWorkspace(state, user.id, params.w);
  const target = state.users.get(requireString(jsonBody(req), 'user_id'));
  if (!target) throw notFound('no such user');
  if (!ws.members.has(target.id)) ws.members.set(target.id, { role: 'member', roles: [] });
  sendEmpty(res, 204);
}

function listRoles({ state, user, params, res }) {
  const ws = memberWorkspace(state, user.id, params.w);
  sendJson(res, 200, ws.roles.map((r) => ({ name: r.name, mentionable_by: r.mentionable_by })));
}

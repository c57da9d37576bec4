// Workspace channels, direct conversations and threads.
import { badRequest, forbidden, jsonBody, notFound, requireString, sendEmpty, sendJson } from '../http-util.js';
import { newChannel } from '../state.js';
import { channelJson, conversationJson, threadJson } from '../views.js';
import { memberWorkspace } from './workspaces.js';

const CREATABLE_KINDS = ['standard', 'private', 'broadcast'];

export function register(router) {
  router.add('GET', '/workspaces/:w/channels', listChannels);
  router.add('POST', '/workspaces/:w/channels', createChannel);
  router.add('POST', '/workspaces/:w/channels/:c/members', addChannelMember);
  router.add('GET', '/workspaces/:w/channels/:c/threads', listThreads);
  router.add('POST', '/workspaces/:w/channels/:c/threads', createThread);
  router.add('GET', '/channels/:c/locate', locateChannel);
  router.add('GET', '/dms', listDms);
  router.add('POST', '/dms', openDm);
}

// A channel of the workspace that the user sees (threads are not channels of this list).
export function visibleChannel(state, userId, channelId) {
  const channel = state.channels.get(channelId);
  if (!state.canSeeChannel(userId, channel)) throw notFound('no such channel');
  return channel;
}

function workspaceChannel(state, userId, workspaceId, channelId) {
  memberWorkspace(state, userId, workspaceId);
  const channel = visibleChannel(state, userId, channelId);
  if (channel.workspace_id !== workspaceId || channel.kind === 'thread') throw notFound('no such channel');
  return channel;
}

function listChannels({ state, user, params, res }) {
  memberWorkspace(state, user.id, params.w);
  const list = state.visibleChannels(user.id).filter((c) => c.workspace_id === params.w && c.kind !== 'thread' && c.kind !== 'dm');
  sendJson(res, 200, list.map((c) => channelJson(state, user.id, c)));
}

function createChannel({ state, user, params, req, res }) {
  memberWorkspace(state, user.id, params.w);
  const body = jsonBody(req);
  const name = requireString(body, 'name', { max: 80 }).trim();
  const kind = body.kind ?? 'standard';
  if (!CREATABLE_KINDS.includes(kind)) throw badRequest('"kind" must be standard, private or broadcast');
  const channel = newChannel({ id: state.newId('c-'), workspace_id: params.w, name, kind, created_at: new Date().toISOString(), created_by: user.id });
  channel.members.set(user.id, { can_post: true });
  state.channels.set(channel.id, channel);
  sendJson(res, 201, channelJson(state, user.id, channel));
}

// Adding to a private channel lets the person see it; can_post false makes the channel read-only for them.
function addChannelMember({ state, user, params, req, res }) {
  const channel = workspaceChannel(state, user.id, params.w, params.c);
  const body = jsonBody(req);
  const target = state.users.get(requireString(body, 'user_id'));
  const ws = state.workspaces.get(params.w);
  if (!target || !ws.members.has(target.id)) throw notFound('no such workspace member');
  const canManage = channel.created_by === user.id || ws.members.get(user.id).role === 'owner' || state.canPost(user.id, channel);
  if (!canManage) throw forbidden('you cannot add members to this channel');
  const can_post = body.can_post ?? channel.kind !== 'broadcast';
  if (typeof can_post !== 'boolean') throw badRequest('"can_post" must be a boolean');
  channel.members.set(target.id, { can_post });
  sendEmpty(res, 204);
}

function threadsOf(state, channel) {
  return [...state.channels.values()].filter((c) => c.kind === 'thread' && c.parent_channel_id === channel.id);
}

function listThreads({ state, user, params, res }) {
  const channel = workspaceChannel(state, user.id, params.w, params.c);
  sendJson(res, 200, threadsOf(state, channel).map((t) => threadJson(state, t)));
}

// One thread per root message: asking again gives the existing one.
function createThread({ state, user, params, req, res }) {
  const channel = workspaceChannel(state, user.id, params.w, params.c);
  const rootId = requireString(jsonBody(req), 'root_message_id');
  const root = state.messages.get(rootId);
  if (!root || root.channel_id !== channel.id || root.deleted_at !== null) throw badRequest('the root message is not in this channel');
  const existing = threadsOf(state, channel).find((t) => t.root_message_id === rootId);
  if (existing) {
    sendJson(res, 200, threadJson(state, existing));
    return;
  }
  const thread = newChannel({
    id: state.newId('c-'), workspace_id: channel.workspace_id, name: root.body.slice(0, 40) || 'Тред', kind: 'thread',
    parent_channel_id: channel.id, root_message_id: root.id, created_at: new Date().toISOString(), created_by: user.id,
  });
  state.channels.set(thread.id, thread);
  sendJson(res, 201, threadJson(state, thread));
}

function locateChannel({ state, user, params, res }) {
  const channel = visibleChannel(state, user.id, params.c);
  sendJson(res, 200, {
    kind: channel.kind,
    workspace_id: channel.workspace_id,
    parent_channel_id: channel.parent_channel_id,
    root_message_id: channel.root_message_id,
  });
}

function listDms({ state, user, res }) {
  const dms = state.visibleChannels(user.id).filter((c) => c.kind === 'dm');
  sendJson(res, 200, dms.map((c) => conversationJson(state, user.id, c)));
}

function openDm({ state, user, req, res }) {
  const username = requireString(jsonBody(req), 'username', { max: 64 }).replace(/^@/, '');
  const other = state.userByUsername(username);
  if (!other || !other.verified) throw notFound('no such user');
  let channel = state.dmBetween(user.id, other.id);
  const created = !channel;
  if (created) {
    channel = newChannel({ id: state.newId('d-'), kind: 'dm', created_at: new Date().toISOString(), created_by: user.id });
    for (const id of new Set([user.id, other.id])) channel.members.set(id, { can_post: true });
    state.channels.set(channel.id, channel);
  }
  sendJson(res, created ? 201 : 200, conversationJson(state, user.id, channel));
}

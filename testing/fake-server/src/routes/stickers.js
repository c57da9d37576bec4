// Sticker packs of a workspace, sticker images and the user's favourite stickers.
import { badRequest, jsonBody, notFound, requireString, sendBytes, sendJson } from '../http-util.js';
import { memberWorkspace } from './workspaces.js';

export function register(router) {
  router.add('GET', '/workspaces/:w/sticker-packs', listPacks);
  router.add('GET', '/stickers/:id/content', stickerImage);
  router.add('GET', '/me/favorites', listFavorites);
  router.add('POST', '/me/favorites', addFavorite);
}

const stickerJson = (s) => ({ id: s.id, emoji: s.emoji, pack_id: s.pack_id });

function listPacks({ state, user, params, res }) {
  memberWorkspace(state, user.id, params.w);
  const packs = [...state.stickerPacks.values()].filter((p) => p.workspace_id === params.w);
  sendJson(res, 200, packs.map((p) => ({ id: p.id, title: p.title, stickers: p.sticker_ids.map((id) => stickerJson(state.stickers.get(id))) })));
}

// Any signed-in user may fetch a sticker: stickers travel in messages across workspaces.
function stickerImage({ state, params, res }) {
  const sticker = state.stickers.get(params.id);
  if (!sticker) throw notFound('no such sticker');
  sendBytes(res, 200, sticker.bytes, sticker.mime, { 'cache-control': 'private, max-age=3600' });
}

function favoriteJson(state, id) {
  const s = state.stickers.get(id);
  return { kind: 'sticker', sticker_id: id, sticker: s ? stickerJson(s) : null };
}

function listFavorites({ state, user, query, res }) {
  const kind = query.get('kind');
  if (kind !== null && kind !== 'sticker') throw badRequest('"kind" must be sticker');
  sendJson(res, 200, (state.favorites.get(user.id) ?? []).map((id) => favoriteJson(state, id)));
}

function addFavorite({ state, user, req, res }) {
  const body = jsonBody(req);
  if (body.kind !== 'sticker') throw badRequest('"kind" must be sticker');
  const id = requireString(body, 'sticker_id');
  if (!state.stickers.has(id)) throw notFound('no such sticker');
  const list = state.favorites.get(user.id) ?? [];
  if (!list.includes(id)) list.push(id);
  state.favorites.set(user.id, list);
  sendJson(res, 200, favoriteJson(state, id));
}

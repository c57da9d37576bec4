// Message search over the channels the user sees, newest first.
import { badRequest, queryInteger, sendJson } from '../http-util.js';
import { visibleChannel } from './channels.js';

const LIMIT_DEFAULT = 20;
const LIMIT_MAX = 100;

export function register(router) {
  router.add('GET', '/search/messages', searchMessages);
}

function searchMessages({ state, user, query, res }) {
  const q = (query.get('q') ?? '').trim().toLowerCase();
  if (q === '') throw badRequest('"q" must not be empty');
  const channelId = query.get('channel_id');
  const beforeSeq = queryInteger(query, 'before_seq');
  const limit = queryInteger(query, 'limit', LIMIT_DEFAULT);
  if (limit < 1) throw badRequest('"limit" must be at least 1');
  const channels = channelId ? [visibleChannel(state, user.id, channelId)] : state.visibleChannels(user.id);
  const hits = [];
  for (const channel of channels) {
    for (const m of channel.order) {
      if (m.deleted_at !== null || (beforeSeq !== null && m.seq >= beforeSeq)) continue;
      if (m.body.toLowerCase().includes(q)) hits.push(m);
    }
  }
  hits.sort((a, b) => b.created_at.localeCompare(a.created_at) || b.seq - a.seq);
  // Where a hit is: "#name" for a workspace channel or thread, "@peer" for a conversation.
  const labelOf = (channel) => {
    if (channel.kind !== 'dm') return `#${channel.name}`;
    const peer = [...channel.members.keys()].find((id) => id !== user.id) ?? user.id;
    return `@${state.users.get(peer).username}`;
  };
  sendJson(res, 200, hits.slice(0, Math.min(limit, LIMIT_MAX)).map((m) => {
    const author = state.users.get(m.author_id);
    return {
      message_id: m.id,
      channel_id: m.channel_id,
      seq: m.seq,
      body: m.body,
      author_id: m.author_id,
      author_username: author.username,
      author_first_name: author.first_name,
      author_last_name: author.last_name,
      created_at: m.created_at,
      label: labelOf(state.channels.get(m.channel_id)),
    };
  }));
}

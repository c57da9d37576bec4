// How far the other members have read in each channel the user sees (for read receipts).
import { sendJson } from '../http-util.js';

export function register(router) {
  router.add('GET', '/read-state', readState);
}

function readState({ state, user, res }) {
  const out = [];
  for (const channel of state.visibleChannels(user.id)) {
    let highest = 0;
    for (const [key, seq] of state.reads) {
      const [reader, channelId] = key.split('\0');
      if (channelId === channel.id && reader !== user.id) highest = Math.max(highest, seq);
    }
    if (highest > 0) out.push({ channel_id: channel.id, last_read_seq: highest });
  }
  sendJson(res, 200, out);
}

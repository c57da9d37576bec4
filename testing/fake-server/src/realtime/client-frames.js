// What the server does with each frame a client sends over the realtime socket.
import { ApiError } from '../http-util.js';
import { deleteMessage, editMessage } from '../messaging.js';
import { send } from './send.js';

const HANDLERS = {
  subscribe(server, conn, frame) {
    const channel = server.state.channels.get(stringMember(frame, 'channel_id'));
    if (!server.state.canSeeChannel(conn.userId, channel)) throw new ApiError(403, `no access to channel ${frame.channel_id}`);
    conn.subscriptions.add(channel.id);
  },
  activity(_server, conn, frame) {
    if (typeof frame.watching !== 'boolean') throw new ApiError(400, '"watching" must be a boolean');
    conn.watching = frame.watching;
  },
  typing(server, conn, frame) {
    const channel = server.state.channels.get(stringMember(frame, 'channel_id'));
    if (!server.state.canSeeChannel(conn.userId, channel)) throw new ApiError(403, `no access to channel ${frame.channel_id}`);
    server.hub.toChannel(channel, { type: 'typing', channel_id: channel.id, user_id: conn.userId }, { exceptUser: conn.userId });
  },
  edit_message(server, conn, frame) {
    editMessage(server, conn.userId, stringMember(frame, 'message_id'), stringMember(frame, 'body'));
  },
  delete_message(server, conn, frame) {
    deleteMessage(server, conn.userId, stringMember(frame, 'message_id'));
  },
};

function stringMember(frame, key) {
  if (typeof frame[key] !== 'string') throw new ApiError(400, `"${key}" must be a string`);
  return frame[key];
}

// A refused frame is answered with an "error" frame on the same socket; the socket stays open.
export function handleClientFrame(server, conn, text) {
  let frame;
  try {
    frame = JSON.parse(text);
  } catch {
    send(conn, { type: 'error', message: 'frame is not valid JSON' });
    return;
  }
  const handler = frame && typeof frame === 'object' && Object.hasOwn(HANDLERS, frame.type) ? HANDLERS[frame.type] : null;
  if (!handler) {
    send(conn, { type: 'error', message: `unknown frame type ${JSON.stringify(frame?.type ?? null)}` });
    return;
  }
  try {
    handler(server, conn, frame);
  } catch (err) {
    if (!(err instanceof ApiError)) process.stderr.write(`fake-server: ${err.stack ?? err}\n`);
    send(conn, { type: 'error', message: err instanceof ApiError ? err.message : 'internal error' });
  }
}

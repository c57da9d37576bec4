// The JSON forms of the server's records, as the clients read them.

export const displayName = (u) => [u.first_name, u.last_name].filter(Boolean).join(' ') || u.username;

function excerptOf(body) {
  const flat = body.replace(/\s+/g, ' ').trim();
  return flat.length > 120 ? `${flat.slice(0, 119)}…` : flat;
}

export function attachmentJson(att) {
  return {
    id: att.id,
    kind: att.kind,
    status: att.status,
    filename: att.filename,
    mime: att.mime,
    size: att.size,
    width: att.width ?? null,
    height: att.height ?? null,
    duration_ms: att.duration_ms ?? null,
    waveform: att.waveform ?? null,
    thumb: att.thumb ?? null,
    failed_reason: att.failed_reason ?? null,
  };
}

function replyPreview(state, msg) {
  if (!msg.reply_to_id) return null;
  const target = state.messages.get(msg.reply_to_id);
  if (!target) return { message_id: msg.reply_to_id, author_id: null, excerpt: '', deleted: true };
  const deleted = target.deleted_at !== null;
  return { message_id: target.id, author_id: target.author_id, excerpt: deleted ? '' : excerptOf(target.body), deleted };
}

export function serverMessageJson(state, msg) {
  const deleted = msg.deleted_at !== null;
  return {
    id: msg.id,
    channel_id: msg.channel_id,
    author_id: msg.author_id,
    client_msg_id: msg.client_msg_id,
    seq: msg.seq,
    body: deleted ? '' : msg.body,
    created_at: msg.created_at,
    edited_at: msg.edited_at,
    deleted_at: msg.deleted_at,
    reply_to: replyPreview(state, msg),
    forwarded_from: msg.forwarded_from,
    attachments: deleted ? [] : msg.attachment_ids.map((id) => attachmentJson(state.attachments.get(id))),
  };
}

// The "message" frame: the same members as the stored copy, less the edit and delete times.
export function messageFrame(state, msg) {
  const { edited_at: _e, deleted_at: _d, ...rest } = serverMessageJson(state, msg);
  return { type: 'message', ...rest };
}

export const signedInUserJson = (u) => ({ id: u.id, username: u.username, first_name: u.first_name, last_name: u.last_name });

export function profileJson(u) {
  return {
    id: u.id,
    username: u.username,
    email: u.email,
    first_name: u.first_name,
    last_name: u.last_name,
    middle_name: u.middle_name,
    has_avatar: u.avatar !== null,
    avatar_version: u.avatar_version,
    presence_mode: u.presence_mode,
    status_emoji: u.status_emoji,
    status_text: u.status_text,
    status_expires_at: u.status_expires_at,
  };
}

export function personJson(state, viewerId, u) {
  return {
    id: u.id,
    username: u.username,
    first_name: u.first_name,
    last_name: u.last_name,
    has_avatar: u.avatar !== null,
    common_workspaces: state.commonWorkspaceNames(viewerId, u.id),
  };
}

export function memberJson(u, member) {
  return {
    user_id: u.id,
    username: u.username,
    first_name: u.first_name,
    last_name: u.last_name,
    has_avatar: u.avatar !== null,
    presence_mode: u.presence_mode,
    status_emoji: u.status_emoji,
    status_text: u.status_text,
    role: member.role,
    roles: member.roles,
  };
}

export const workspaceJson = (w) => ({
  id: w.id,
  name: w.name,
  slug: w.slug,
  color: w.color,
  has_logo: w.logo !== null,
  created_at: w.created_at,
});

export function channelJson(state, userId, c) {
  const s = state.settingsOf(userId, c.id);
  return {
    id: c.id,
    workspace_id: c.workspace_id,
    name: c.name,
    kind: c.kind,
    can_post: state.canPost(userId, c),
    muted: s.muted,
    pinned: s.pinned,
    pinned_at: s.pinned_at,
    pinned_message_id: c.pinned_message_id,
    created_at: c.created_at,
  };
}

export function conversationJson(state, userId, c) {
  const otherId = [...c.members.keys()].find((id) => id !== userId) ?? userId;
  const o = state.users.get(otherId);
  const s = state.settingsOf(userId, c.id);
  return {
    channel_id: c.id,
    created_at: c.created_at,
    muted: s.muted,
    pinned: s.pinned,
    other: {
      user_id: o.id,
      username: o.username,
      first_name: o.first_name,
      last_name: o.last_name,
      has_avatar: o.avatar !== null,
      presence_mode: o.presence_mode,
      last_seen_at: o.last_seen_at,
    },
    common_workspaces: state.commonWorkspaceNames(userId, o.id),
  };
}

export function threadJson(state, c) {
  const replies = c.order.filter((m) => m.deleted_at === null);
  return {
    id: c.id,
    workspace_id: c.workspace_id,
    name: c.name,
    kind: c.kind,
    parent_channel_id: c.parent_channel_id,
    root_message_id: c.root_message_id,
    reply_count: replies.length,
    last_reply_at: replies.length ? replies[replies.length - 1].created_at : null,
  };
}

export function threadReplyFrame(state, thread) {
  const t = threadJson(state, thread);
  return {
    type: 'thread_reply',
    thread_channel_id: t.id,
    parent_channel_id: t.parent_channel_id,
    root_message_id: t.root_message_id,
    reply_count: t.reply_count,
    last_reply_at: t.last_reply_at,
  };
}

export const notificationJson = (n) => ({
  id: n.id,
  kind: n.kind,
  channel_id: n.channel_id,
  message_id: n.message_id,
  author_username: n.author_username,
  body: n.body,
  created_at: n.created_at,
  read_at: n.read_at,
});

export function accountSessionJson(s, currentSid) {
  return {
    id: s.id,
    current: s.id === currentSid,
    client_kind: s.client_kind,
    platform: s.device.platform ?? null,
    device_label: s.device.device_name || [s.device.os_name, s.device.os_version].filter(Boolean).join(' ') || s.user_agent || null,
    device_name: s.device.device_name ?? null,
    os_name: s.device.os_name ?? null,
    os_version: s.device.os_version ?? null,
    app_version: s.device.app_version ?? null,
    app_commit: s.device.app_commit ?? null,
    user_agent: s.user_agent,
    ip: s.ip,
    created_at: s.created_at,
    last_used_at: s.last_used_at,
    expires_at: s.expires_at,
    details: s.device.details ?? {},
  };
}

// The small, fixed state that tests rely on (documented in the README).
export const DEFAULT_SEED = {
  users: [
    { id: 'u-alice', email: 'alice@example.test', username: 'alice', password: 'alice-password', first_name: 'Alice', last_name: 'Adams' },
    { id: 'u-bob', email: 'bob@example.test', username: 'bob', password: 'bob-password', first_name: 'Bob', last_name: 'Brown' },
    {
      id: 'u-carol', email: 'carol@example.test', username: 'carol', password: 'carol-password',
      first_name: 'Carol', last_name: 'Clark', verified: false,
    },
  ],
  workspaces: [
    {
      id: 'w-acme', name: 'Acme', slug: 'acme', color: '#4f7cff', owner: 'u-alice', members: ['u-alice', 'u-bob'],
      roles: [{ name: 'devs', mentionable_by: 'everyone', members: ['u-bob'] }],
    },
  ],
  channels: [
    { id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' },
    { id: 'c-random', workspace_id: 'w-acme', name: 'random', kind: 'standard' },
    { id: 'c-private', workspace_id: 'w-acme', name: 'private', kind: 'private', members: ['u-alice'] },
    { id: 'c-news', workspace_id: 'w-acme', name: 'news', kind: 'broadcast', posters: ['u-alice'] },
  ],
  dms: [{ id: 'd-alice-bob', members: ['u-alice', 'u-bob'] }],
  messages: [
    { id: 'm-g1', channel_id: 'c-general', author_id: 'u-alice', body: 'Hello, team!', created_at: '2026-01-05T09:00:00Z' },
    { id: 'm-g2', channel_id: 'c-general', author_id: 'u-bob', body: 'Hi Alice', created_at: '2026-01-05T09:01:00Z', reply_to: 'm-g1' },
    { id: 'm-g3', channel_id: 'c-general', author_id: 'u-alice', body: 'Stand-up at ten', created_at: '2026-01-05T09:02:00Z' },
    { id: 'm-d1', channel_id: 'd-alice-bob', author_id: 'u-bob', body: 'Got a minute?', created_at: '2026-01-05T09:03:00Z' },
  ],
  reads: [
    { user_id: 'u-alice', channel_id: 'c-general', last_read_seq: 3 },
    { user_id: 'u-bob', channel_id: 'c-general', last_read_seq: 1 },
  ],
  sticker_packs: [
    {
      id: 'p-basic', workspace_id: 'w-acme', title: 'Basic',
      stickers: [{ id: 's-sun', emoji: '☀️', color: '#f5a623' }, { id: 's-leaf', emoji: '🍃', color: '#2f9e44' }],
    },
  ],
};

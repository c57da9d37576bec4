// Demo data for the demo run: two workspaces, channels and conversations, a few hundred
// messages with replies, forwards, reactions, a thread and attachments (generated pictures,
// voice notes and small files), and people with presence. Made the same way on every start.
import { gradientPng } from './media/png.js';
import { toneWav } from './media/wav.js';

const PEOPLE = [
  ['u-alice', 'alice', 'Алиса', 'Смирнова', true],
  ['u-bob', 'bob', 'Борис', 'Иванов', true],
  ['u-vera', 'vera', 'Вера', 'Кузнецова', true],
  ['u-gleb', 'gleb', 'Глеб', 'Попов', false],
  ['u-dina', 'dina', 'Дина', 'Соколова', true],
  ['u-egor', 'egor', 'Егор', 'Лебедев', false],
  ['u-zhanna', 'zhanna', 'Жанна', 'Новикова', false],
];

const LINES = [
  'Доброе утро! Кто сегодня на созвоне?', 'Я подключусь в десять.', 'Выложил черновик, посмотрите, пожалуйста.',
  'Выглядит хорошо, пара замечаний в комментариях.', 'Сборка снова зелёная 🎉', 'Кто-нибудь видел новый макет?',
  'Перенесём встречу на после обеда?', 'Согласен, так удобнее.', 'Не забудьте обновить зависимости.',
  'Тесты проходят локально, но падают в CI.', 'Похоже на гонку, посмотрю вечером.', 'Готово, можно проверять.',
  'Отличная работа, спасибо!', 'Напомните, где лежит презентация?', 'В общей папке, раздел «Релизы».',
  'Сегодня **важный** день: выпускаем 0.2.0.', 'Обед в час?', 'Я за! Встречаемся у лифтов.',
  'Посмотрите `config.json`, там опечатка.', 'Поправил, спасибо за внимательность.', 'Кто возьмёт задачу с поиском?',
  'Могу я, если никто не против.', 'Прикладываю скриншот.', 'Записал голосовое, так быстрее объяснить.',
];
const EMOJI = ['👍', '🎉', '❤️', '😂', '👀', '🔥'];
const COLOURS = [['#3b5bdb', '#f783ac'], ['#2b8a3e', '#ffd43b'], ['#862e9c', '#4dabf7'], ['#e8590c', '#fff3bf']];

// A small deterministic generator, so every demo start gives the same data.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

export function demoSeed() {
  const rnd = random(20260105);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const users = PEOPLE.map(([id, username, first_name, last_name, online], i) => ({
    id, username, first_name, last_name, online,
    email: `${username}@example.test`,
    password: `${username}-password`,
    presence_mode: i === 2 ? 'dnd' : i === 4 ? 'away' : 'online',
    status_emoji: i === 1 ? '🏖️' : null,
    status_text: i === 1 ? 'В отпуске до понедельника' : null,
    last_seen_at: online ? null : new Date(Date.now() - (i + 1) * 3600000).toISOString(),
    avatar: i < 4 ? { mime: 'image/png', bytes: gradientPng(96, 96, ...COLOURS[i % COLOURS.length]) } : undefined,
  }));
  const ids = users.map((u) => u.id);
  const workspaces = [
    {
      id: 'w-kvant', name: 'Квант', slug: 'kvant', color: '#4f7cff', owner: 'u-alice', members: ids,
      roles: [{ name: 'backend', members: ['u-bob', 'u-gleb'] }, { name: 'design', members: ['u-vera'] }],
      logo: { mime: 'image/png', bytes: gradientPng(128, 128, '#4f7cff', '#15aabf') },
    },
    {
      id: 'w-veter', name: 'Северный ветер', slug: 'veter', color: '#12b886', owner: 'u-bob',
      members: ['u-alice', 'u-bob', 'u-dina', 'u-egor'],
    },
  ];
  const channels = [
    { id: 'c-kv-general', workspace_id: 'w-kvant', name: 'общий', kind: 'standard' },
    { id: 'c-kv-dev', workspace_id: 'w-kvant', name: 'разработка', kind: 'standard' },
    { id: 'c-kv-design', workspace_id: 'w-kvant', name: 'дизайн', kind: 'standard' },
    { id: 'c-kv-news', workspace_id: 'w-kvant', name: 'новости', kind: 'broadcast', posters: ['u-alice'] },
    { id: 'c-kv-leads', workspace_id: 'w-kvant', name: 'руководство', kind: 'private', members: ['u-alice', 'u-bob'] },
    { id: 'c-ve-general', workspace_id: 'w-veter', name: 'общий', kind: 'standard' },
    { id: 'c-ve-trip', workspace_id: 'w-veter', name: 'поход', kind: 'standard' },
  ];
  const dms = [
    { id: 'd-alice-bob', members: ['u-alice', 'u-bob'] },
    { id: 'd-alice-vera', members: ['u-alice', 'u-vera'] },
    { id: 'd-alice-dina', members: ['u-alice', 'u-dina'] },
    { id: 'd-bob-gleb', members: ['u-bob', 'u-gleb'] },
  ];
  const plan = [
    ['c-kv-general', 70, ids], ['c-kv-dev', 60, ['u-alice', 'u-bob', 'u-gleb', 'u-egor']],
    ['c-kv-design', 35, ['u-alice', 'u-vera', 'u-zhanna']], ['c-kv-news', 8, ['u-alice']],
    ['c-kv-leads', 15, ['u-alice', 'u-bob']], ['c-ve-general', 40, ['u-alice', 'u-bob', 'u-dina', 'u-egor']],
    ['c-ve-trip', 30, ['u-bob', 'u-dina', 'u-egor']], ['d-alice-bob', 25, ['u-alice', 'u-bob']],
    ['d-alice-vera', 12, ['u-alice', 'u-vera']], ['d-alice-dina', 10, ['u-alice', 'u-dina']],
    ['d-bob-gleb', 8, ['u-bob', 'u-gleb']],
  ];
  const total = plan.reduce((n, [, count]) => n + count, 0);
  const start = Date.now() - total * 7 * 60000;
  const messages = [];
  const byChannel = new Map();
  let n = 0;
  for (const [channel_id, count, authors] of plan) {
    const own = [];
    byChannel.set(channel_id, own);
    for (let i = 0; i < count; i++) {
      const id = `m-demo-${++n}`;
      const m = { id, channel_id, author_id: pick(authors), body: pick(LINES), created_at: new Date(start + n * 7 * 60000).toISOString() };
      if (own.length > 3 && i % 7 === 3) m.reply_to = own[own.length - 1 - Math.floor(rnd() * 3)];
      if (i % 5 === 1) m.reactions = reactionsFor(authors, pick, rnd);
      if (i % 19 === 6) {
        const [a, b] = pick(COLOURS);
        m.attachments = [{ kind: 'photo', filename: `photo-${n}.png`, mime: 'image/png', bytes: gradientPng(640, 480, a, b), thumb_bytes: gradientPng(160, 120, a, b) }];
      } else if (i % 23 === 11) {
        const clip = toneWav(2000 + Math.floor(rnd() * 3000), 180 + Math.floor(rnd() * 120));
        m.body = '';
        m.attachments = [{ kind: 'voice', filename: `voice-${n}.wav`, mime: 'audio/wav', bytes: clip.bytes, duration_ms: clip.durationMs, waveform: clip.waveform }];
      } else if (i % 31 === 17) {
        m.attachments = [{ kind: 'file', filename: `notes-${n}.txt`, mime: 'text/plain', bytes: Buffer.from(`Заметки к встрече №${n}\n`.repeat(40)) }];
      }
      if (i === 25 && messages.length > 30) {
        m.forward_of = messages[Math.floor(rnd() * 30)].id;
        m.body = 'Пересылаю, это важно.';
      }
      messages.push(m);
      own.push(id);
    }
  }
  const root = byChannel.get('c-kv-dev')[5];
  const threads = [{ id: 'c-kv-dev-thread-1', parent_channel_id: 'c-kv-dev', root_message_id: root, name: 'Обсуждение релиза' }];
  for (let i = 0; i < 6; i++) {
    messages.push({
      id: `m-demo-${++n}`, channel_id: 'c-kv-dev-thread-1', author_id: pick(['u-bob', 'u-gleb', 'u-egor']), body: pick(LINES),
      created_at: new Date(start + (30 + i) * 7 * 60000).toISOString(),
    });
  }
  const reads = [];
  for (const [channel_id, count] of plan) reads.push({ user_id: 'u-alice', channel_id, last_read_seq: Math.max(0, count - 4) });
  const sticker_packs = [
    {
      id: 'p-kv-mood', workspace_id: 'w-kvant', title: 'Настроение',
      stickers: [
        { id: 's-kv-sun', emoji: '☀️', color: '#fab005' }, { id: 's-kv-leaf', emoji: '🍃', color: '#40c057' },
        { id: 's-kv-wave', emoji: '🌊', color: '#228be6' }, { id: 's-kv-heart', emoji: '❤️', color: '#fa5252' },
      ],
    },
  ];
  return { users, workspaces, channels, dms, threads, messages, reads, sticker_packs };
}

function reactionsFor(authors, pick, rnd) {
  const out = [];
  for (const user_id of authors) if (rnd() < 0.5) out.push({ user_id, emoji: pick(EMOJI) });
  return out;
}

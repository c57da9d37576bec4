// Account records and password checks. Passwords are kept only as salted scrypt hashes.
import { randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';

const SCRYPT = { N: 1024, r: 8, p: 1 }; // cheap on purpose: tests sign in many times

function hashPassword(password) {
  const salt = randomBytes(16);
  return { salt, hash: scryptSync(password, salt, 32, SCRYPT) };
}

export function passwordMatches(user, password) {
  const hash = scryptSync(password, user.password.salt, 32, SCRYPT);
  return timingSafeEqual(hash, user.password.hash);
}

export function newUser(fields) {
  return {
    id: fields.id,
    email: fields.email.trim().toLowerCase(),
    username: fields.username.trim().toLowerCase(),
    password: hashPassword(fields.password),
    first_name: fields.first_name ?? '',
    last_name: fields.last_name ?? '',
    middle_name: fields.middle_name ?? '',
    verified: fields.verified ?? true,
    avatar: fields.avatar ?? null, // { mime, bytes }
    avatar_version: fields.avatar ? 1 : 0,
    presence_mode: fields.presence_mode ?? 'online',
    status_emoji: fields.status_emoji ?? null,
    status_text: fields.status_text ?? null,
    status_expires_at: null,
    // Seeded people who count as online without a socket, so a demo shows presence.
    always_online: fields.online ?? false,
    last_seen_at: fields.last_seen_at ?? null,
    created_at: fields.created_at,
  };
}

export const USERNAME_RE = /^[a-z0-9_]{3,32}$/;
export const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

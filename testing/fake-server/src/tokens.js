// Access tokens shaped like JWTs (HS256 over a key made at start). They carry the user ("sub"),
// the session ("sid"), the session's token generation ("gen", so a session can be expired
// without revoking it) and "exp".
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { nowSecs } from './clock.js';

const b64url = (buf) => Buffer.from(buf).toString('base64url');

export class TokenIssuer {
  constructor(lifetimeSecs) {
    this.lifetimeSecs = lifetimeSecs;
    this.key = randomBytes(32);
  }

  sign(data) {
    return createHmac('sha256', this.key).update(data).digest();
  }

  issue(session) {
    const iat = nowSecs();
    const header = b64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
    const payload = b64url(
      JSON.stringify({ sub: session.user_id, sid: session.id, gen: session.token_gen, iat, exp: iat + this.lifetimeSecs }),
    );
    const signature = b64url(this.sign(`${header}.${payload}`));
    return `${header}.${payload}.${signature}`;
  }

  // Gives the claims of a well-formed, correctly signed, unexpired token, else null.
  verify(token) {
    if (typeof token !== 'string') return null;
    const parts = token.split('.');
    if (parts.length !== 3) return null;
    const expected = this.sign(`${parts[0]}.${parts[1]}`);
    const given = Buffer.from(parts[2], 'base64url');
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
    let claims;
    try {
      claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    } catch {
      return null;
    }
    if (typeof claims.exp !== 'number' || claims.exp <= nowSecs()) return null;
    return claims;
  }
}

export const newRefreshToken = () => randomBytes(24).toString('base64url');

// The claims of a JSON Web Token, read without checking its signature: the page only needs
// to know when its own token expires and which server session it belongs to.

export interface TokenClaims {
	/** Expiry in seconds since the epoch. */
	exp?: number;
	/** The server's id of this session. */
	sid?: string;
}

function base64FromBase64Url(text: string): string {
	const base64 = text.replaceAll('-', '+').replaceAll('_', '/');
	return base64 + '='.repeat((4 - (base64.length % 4)) % 4);
}

export function tokenClaims(token: string): TokenClaims {
	try {
		const payload = token.split('.')[1];
		if (payload === undefined) return {};
		const binary = atob(base64FromBase64Url(payload));
		const json = new TextDecoder().decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
		const claims: unknown = JSON.parse(json);
		if (typeof claims !== 'object' || claims === null) return {};
		const { exp, sid } = claims as Record<string, unknown>;
		return {
			...(typeof exp === 'number' && Number.isFinite(exp) ? { exp } : {}),
			...(typeof sid === 'string' ? { sid } : {})
		};
	} catch {
		return {};
	}
}

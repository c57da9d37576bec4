// The push service's two web configurations and the choice between them by host name. The
// values are deployment settings, given to the build as JSON in VITE_QUELT_PUSH_PROD and
// VITE_QUELT_PUSH_STAGING; the internal domain suffix in VITE_QUELT_INTERNAL_DOMAIN.

export interface PushConfig {
	apiKey: string;
	authDomain: string;
	projectId: string;
	storageBucket: string;
	messagingSenderId: string;
	appId: string;
	vapidKey: string;
}

export type PushTarget = 'prod' | 'staging';

const FIELDS: (keyof PushConfig)[] = ['apiKey', 'authDomain', 'projectId', 'storageBucket', 'messagingSenderId', 'appId', 'vapidKey'];

/** A configuration from its JSON setting; missing or malformed fields are empty, which turns web push off. */
export function readPushConfig(text: string | undefined): PushConfig {
	let fields: Record<string, unknown> = {};
	try {
		const parsed: unknown = JSON.parse(text ?? '{}');
		if (typeof parsed === 'object' && parsed !== null) fields = parsed as Record<string, unknown>;
	} catch {
		console.warn('push: the push configuration setting is not JSON');
	}
	const config = {} as PushConfig;
	for (const field of FIELDS) config[field] = typeof fields[field] === 'string' ? (fields[field] as string) : '';
	return config;
}

const CONFIGS: Record<PushTarget, PushConfig> = {
	prod: readPushConfig(import.meta.env.VITE_QUELT_PUSH_PROD),
	staging: readPushConfig(import.meta.env.VITE_QUELT_PUSH_STAGING)
};
const INTERNAL_SUFFIX: string = import.meta.env.VITE_QUELT_INTERNAL_DOMAIN ?? '';

/** "staging" on the maker's own hosts and on this machine, "prod" everywhere else. */
export function pushTargetFor(hostname: string | null, internalSuffix = INTERNAL_SUFFIX): PushTarget {
	if (hostname === null) return 'prod';
	const staging = ['localhost', '127.0.0.1', ...(internalSuffix ? [internalSuffix] : [])];
	return staging.some((suffix) => hostname === suffix || hostname.endsWith(suffix)) ? 'staging' : 'prod';
}

export function chosenPushConfig(): PushConfig {
	return CONFIGS[pushTargetFor(typeof window === 'undefined' ? null : window.location.hostname)];
}

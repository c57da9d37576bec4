import { boot } from '$lib/app/boot';
import type { LayoutLoad } from './$types';

// Every page renders in the client only: the same files are served by the desktop shell and
// by a static server, neither of which renders pages.
export const ssr = false;
export const prerender = false;

// The page's start, once per page. Not awaited: the page shows its boot tile meanwhile.
export const load: LayoutLoad = () => ({ started: boot() });

// Every page renders in the client only: the same files are served by the desktop shell and
// by a static server, neither of which renders pages.
export const ssr = false;
export const prerender = false;

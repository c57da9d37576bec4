import { LazyView } from '../app/lazyView.svelte';

/** The views of laterViews.ts, loaded apart from the first screen. */
export const laterViews = new LazyView(() => import('./laterViews'));

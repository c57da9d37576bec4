/** The front end's version; the desktop program carries the same one. */
export const APP_VERSION: string = __QUELT_VERSION__;

/** The eight hex digits of the source revision this build was made from. */
export const APP_COMMIT: string = __QUELT_COMMIT__;

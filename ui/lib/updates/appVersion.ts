/** The running version, as VERSION gives it to the build (next.config.mjs). */
export const appVersion: string = process.env.PALVIX_VERSION ?? "";

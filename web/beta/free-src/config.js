// Settings fixed when the core bundle is built: the backend address comes
// from velmo.config.json through the build, so every consumer agrees on it.

/* global VELMO_BACKEND_URL */
export const BACKEND_URL = VELMO_BACKEND_URL;

export const TOKEN_KEY = 'velmo-free-token-v1';
export const THEME_KEY = 'velmo-beta-theme';

/* global VELMO_DESKTOP_ORIGINS */
// The desktop window's origins, one per host system; the host serves the
// embedded client under it.
export const DESKTOP_ORIGINS = VELMO_DESKTOP_ORIGINS;

/* global VELMO_WEBSITE_URL */
// Where the website serves the client: links meant for other people point
// there, since nobody outside the desktop window can open its origin.
export const WEBSITE_URL = VELMO_WEBSITE_URL;

// The public STUN servers a call falls back on when the backend's ICE list
// cannot be had: one on port 3478, one on port 19302.
export const STUN_URLS = ['stun:stun.cloudflare.com:3478', 'stun:stun.l.google.com:19302'];

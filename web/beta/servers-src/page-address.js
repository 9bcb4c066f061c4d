// The invite builder's view of this page: its address and the build settings.
import { DESKTOP_ORIGINS, WEBSITE_URL } from '../free-src/config.js';
import { inviteLink, parseInvite } from './invite-link.js';

const here = () => ({
  origin: window.location.origin,
  pathname: window.location.pathname,
  desktopOrigins: DESKTOP_ORIGINS,
  websiteUrl: WEBSITE_URL,
});

export const linkFor = (code) => inviteLink(code, here());
export const codeFrom = (text) => parseInvite(text, here());

// Local date and time of a Unix-seconds value.
export const localTime = (seconds) => new Date(Number(seconds) * 1000).toLocaleString();
export const nowSeconds = () => Math.floor(Date.now() / 1000);

// Seeding helpers for the navigation, conversation and dialog tests: a world
// of users, servers, groups and messages written straight into the backend,
// and opening the client as one of its users.
import { expect } from './fixtures.js';

// A real 1×1 PNG: the backend checks picture bytes.
export const PNG_PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

// Seeds `world` (the backend's seed body); users are returned by handle.
export async function seedWorld(backend, world) {
  const answer = await backend.control('seed', world);
  return { ...answer, users: Object.fromEntries(answer.users.map((user) => [user.handle, user])) };
}

// The core's own views are under test: the chat tools, which replace its
// plain feed and add a crop step to picture uploads, stay out unless
// `chatTools` is set. `friends: false` keeps the friends scripts out, for
// the core's own account form and member look-up they take over. The
// settings module, which takes over the account buttons and restyles the
// page from the account's record, stays out unless `settings` is set.
// Profile Studio, which takes over the core's profile form, stays out too.
export async function openAs(page, site, user, { chatTools = false, friends = true, settings = false, ...options } = {}) {
  if (!chatTools) await page.route('**/beta/features.js*', (route) => route.abort());
  if (!friends) await withoutFriendsScripts(page);
  if (!settings) await page.route('**/beta/user-settings.js*', (route) => route.abort());
  await page.route('**/beta/profile-studio.js*', (route) => route.abort());
  await site.openClient(page, { token: user.token, ...options });
  await expect(page.locator('#appView')).toBeVisible();
}

// The backend's view of a conversation, as its member `token` reads it.
export async function messagesOf(backend, token, type, id) {
  const answer = await backend.ok(`/v1/messages?type=${type}&id=${id}`, { token });
  return answer.messages.map((message) => message.body);
}

export const feedTexts = (page) => page.locator('#messages .message-text');

// Keeps the friends scripts (and, with `sheet`, their style sheet, which
// hides the sign-out button) out of the page, for stand-ins of their own.
export async function withoutFriendsScripts(page, { sheet = false } = {}) {
  const files = sheet ? /\/beta\/(friends-ui|member-discovery|friends-experience)\.(js|css)/ : /\/beta\/(friends-ui|member-discovery|friends-experience)\.js/;
  await page.route(files, (route) => route.abort());
}

// Sign-out is reached through the account pop-over, opened from the sidebar's
// account row (the rail button may be hidden); the row's own button is not shown.
export async function signOutThroughMenu(page) {
  await page.locator('#myName').click();
  await page.getByRole('menuitem', { name: 'Sign in to another account' }).click();
}

// Keeps the live chat socket from opening, so that only the 12-second sync
// and the user's own steps reload the messages.
export async function withoutLiveSocket(page) {
  await page.route('**/v1/live/ticket', (route) => route.abort('connectionrefused'));
}

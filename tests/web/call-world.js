// Shared set-up of the call specs: people of one server with the voice room
// "Lounge", each in a browser context of their own. Not a spec itself.
import { expect } from './fixtures.js';

// Every frame the page sends on a socket, by type, for counting offers.
export function recordSentFrames() {
  window.sentFrames = [];
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function record(data) {
    try { window.sentFrames.push(JSON.parse(data).type); } catch { /* not JSON */ }
    return send.call(this, data);
  };
}

// Seeds `names` as members of one server with the room "Lounge" (and a second
// server "Elsewhere" for going away), opens a page per person on that server.
export async function callWorld({ browser, backend, site }, names, { init } = {}) {
  const handles = names.map((n) => n.toLowerCase());
  const seeded = await backend.control('seed', {
    users: names.map((displayName, i) => ({ handle: handles[i], displayName })),
    spaces: [
      { name: 'Night Owls', owner: handles[0], members: handles.slice(1), voiceRooms: [{ name: 'Lounge' }] },
      { name: 'Elsewhere', owner: handles[0], members: handles.slice(1) },
    ],
  });
  const pages = [];
  for (const [i, user] of seeded.users.entries()) pages.push(await openPerson({ browser, site }, user, seeded.spaces[0].id, i === 0 ? init : null));
  return { seeded, pages, space: seeded.spaces[0], room: seeded.spaces[0].voiceRooms[0] };
}

export async function openPerson({ browser, site }, user, spaceId, init) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(recordSentFrames);
  if (init) await page.addInitScript(init);
  await site.openClient(page, { token: user.token });
  await expect(page.locator('#appView')).toBeVisible();
  await page.evaluate((id) => window.VelmoConnected.chooseSpace(id), spaceId);
  await expect(page.locator('.velmo-voice-room')).toHaveCount(1);
  return page;
}

export const closeAll = (pages) => Promise.all(pages.map((p) => p.context().close()));

export async function join(page) {
  await page.locator('.velmo-voice-room', { hasText: 'Lounge' }).click();
  await page.getByRole('button', { name: 'Join voice' }).first().click();
}

export const diagnostics = (page) => page.evaluate(() => window.VelmoVoice.diagnostics());
export const connectedPeers = async (page) => (await diagnostics(page)).peers.filter((p) => p.connection === 'connected').length;
export const packetsIn = async (page) => (await diagnostics(page)).peers.reduce((sum, p) => sum + p.packetsReceived, 0);


// Alice and Bob with the group conversation "Alice & Bob", each signed in on
// a page of their own (with the given init scripts).
export async function groupPair({ browser, backend, site }, ...inits) {
  const seeded = await backend.control('seed', {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }],
    groups: [{ name: 'Alice & Bob', owner: 'alice', members: ['bob'] }],
  });
  const pages = [];
  for (const user of seeded.users) {
    const page = await (await browser.newContext()).newPage();
    pages.push(page);
    for (const init of inits) await page.addInitScript(init);
    await site.openClient(page, { token: user.token });
    await expect(page.locator('#appView')).toBeVisible();
  }
  return { seeded, pages };
}

// Alice, Bob and Carol, with direct conversations Alice–Bob and Carol–Bob.
// Pages open for the people in `open` (with the init scripts, and the page
// clock installed before load with `clock`), each showing the conversation
// with Bob, or for Bob the one with Alice.
export async function directWorld({ browser, backend, site }, { open = ['alice', 'bob'], inits = [], clock = false } = {}) {
  const seeded = await backend.control('seed', {
    users: [{ handle: 'alice', displayName: 'Alice' }, { handle: 'bob', displayName: 'Bob' }, { handle: 'carol', displayName: 'Carol' }],
    groups: [{ owner: 'alice', members: ['bob'], direct: true }, { owner: 'carol', members: ['bob'], direct: true }],
  });
  const people = Object.fromEntries(seeded.users.map((user) => [user.handle, user]));
  const [aliceBob, carolBob] = seeded.groups;
  const pages = {};
  for (const handle of open) {
    const page = await (await browser.newContext()).newPage();
    for (const init of inits) await page.addInitScript(init);
    if (clock) await page.clock.install();
    await site.openClient(page, { token: people[handle].token });
    await expect(page.locator('#appView')).toBeVisible();
    const id = handle === 'carol' ? carolBob.id : aliceBob.id;
    await page.evaluate((groupId) => {
      const core = window.VelmoConnected;
      return core.openDirectRoom(core.getState().groups.find((group) => group.id === groupId));
    }, id);
    pages[handle] = page;
  }
  return { people, aliceBob, carolBob, pages };
}

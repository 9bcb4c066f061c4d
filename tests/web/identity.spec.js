// The identity layer in the signed-in client: stored appearances painted on
// the feed and the sidebar, batched lookups and their cache, answers that a
// save or a sign-out overtakes, and pictures that follow a new revision.
// Every page timer runs on the paused page clock.
import { DEFAULT_STYLE } from '../support/appearance.mjs';
import { expect, test } from './fixtures.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';
import { openGroup, openOnClock, PNG_PIXEL, rowOf, seedWorld, stepUntil } from './features-world.js';

const QUERY = '/v1/profile-styles/query';
const HOSTILE_NAME = HOSTILE_STRINGS[2];

const saveStyle = (backend, user, change) =>
  backend.ok('/v1/profile-style', { method: 'PATCH', token: user.token, body: { ...DEFAULT_STYLE, ...change } });
const uploadAvatar = (backend, user) =>
  backend.ok(`/v1/media/user/${user.id}/avatar`, { method: 'POST', token: user.token, body: { mime: 'image/png', data: PNG_PIXEL.toString('base64') } });

function crew(backend, bobName = 'Bob') {
  return seedWorld(backend, {
    users: [
      { handle: 'alice', displayName: 'Alice' },
      { handle: 'bob', displayName: bobName },
    ],
    groups: [{ name: 'Weekend Crew', owner: 'alice', members: ['bob'] }],
  });
}

const isQuery = (request) => request.method() === 'POST' && new URL(request.url()).pathname === QUERY;

// The id lists of the style queries the page sends, as the network sees them.
function recordQueries(page) {
  const sent = [];
  page.on('request', (request) => isQuery(request) && sent.push(request.postDataJSON().ids));
  return sent;
}

// Lets page time pass until a query asking for `id` has been answered. The
// page clock is paused until then, so the lookup cannot have left before.
async function lookedUp(page, id) {
  let answered = false;
  page.on('requestfinished', (request) => isQuery(request) && request.postDataJSON().ids.includes(id) && (answered = true));
  await stepUntil(page, () => answered);
}

// Elements bound in the page itself, outside any view, under `#probes`.
async function bindProbes(page, ids, role = 'name') {
  await page.evaluate(
    ([list, as]) => {
      let holder = document.getElementById('probes');
      if (!holder) {
        holder = document.createElement('div');
        holder.id = 'probes';
        document.body.append(holder);
      }
      for (const id of list) {
        const node = document.createElement('span');
        node.className = 'probe';
        holder.append(node);
        window.VelmoIdentity.bind(node, id, as);
      }
    },
    [ids, role],
  );
}

// Each query's page time, from a stand-in around fetch installed before load.
function logQueryTimes() {
  window.queryLog = [];
  const fetchOriginal = window.fetch;
  window.fetch = function (input, init) {
    if (String(input).endsWith('/v1/profile-styles/query')) window.queryLog.push({ at: Date.now(), ids: JSON.parse(init.body).ids });
    return fetchOriginal.apply(this, arguments);
  };
}

test("stored appearances paint the feed and the sidebar; a rewritten name keeps its suffix and stays text", async ({ page, site, backend }) => {
  const world = await crew(backend, HOSTILE_NAME);
  const { alice, bob } = world.users;
  await saveStyle(backend, bob, { nameStyle: 'gradient', frame: 'orbit', nameplate: 'ember' });
  await saveStyle(backend, alice, { nameStyle: 'serif', frame: 'halo', effect: 'glow', nameplate: 'neon-grid', themeColor: '#AA3311' });
  await backend.control('seed', {
    messages: [
      { type: 'group', id: world.groups[0].id, sender: 'bob', body: 'from bob' },
      { type: 'group', id: world.groups[0].id, sender: 'alice', body: 'from alice' },
    ],
  });
  await openOnClock(page, site, alice);
  await openGroup(page, 'Weekend Crew');

  const bobName = rowOf(page, 'from bob').locator('.message-top strong');
  const bobAvatar = rowOf(page, 'from bob').locator('.msgavatar');
  await stepUntil(page, async () => (await bobName.getAttribute('data-ci-plate')) === 'ember');
  await expect(bobName).toHaveText(HOSTILE_NAME);
  await expect(bobName).toHaveAttribute('data-ci-name-style', 'gradient');
  await expect(bobName).toHaveClass(/\bci-name\b/);
  await expect(bobName).toHaveClass(/\bvelmo-user-text\b/);
  const plate = await bobName.evaluate((node) => {
    const style = getComputedStyle(node);
    return { image: style.backgroundImage, fill: style.webkitTextFillColor, overflow: style.textOverflow };
  });
  expect(plate.image).toContain('/beta/assets/nameplates/ember.svg');
  expect(plate).toMatchObject({ fill: 'rgb(255, 255, 255)', overflow: 'ellipsis' });
  await expect(bobAvatar).toHaveAttribute('data-ci-frame', 'orbit');
  await expect(bobAvatar).toHaveClass(/\bci-avatar\b/);
  // Alice's own row carries her plate; an unstyled name would carry "none".
  await expect(rowOf(page, 'from alice').locator('.message-top strong')).toHaveAttribute('data-ci-plate', 'neon-grid');

  const myName = page.locator('#myName');
  await expect(myName).toHaveAttribute('data-ci-plate', 'neon-grid');
  await expect(myName).toHaveAttribute('data-ci-name-style', 'serif');
  const mine = await myName.evaluate((node) => ({ image: getComputedStyle(node).backgroundImage, font: getComputedStyle(node).fontFamily }));
  expect(mine.image).toContain('neon-grid.svg');
  expect(mine.font).toMatch(/^Georgia/);
  for (const avatar of ['#mySidebarAvatar', '#accountBtn']) {
    await expect(page.locator(avatar)).toHaveAttribute('data-ci-frame', 'halo');
    await expect(page.locator(avatar)).toHaveAttribute('data-ci-effect', 'glow');
  }
  const footer = page.locator('#accountFooter');
  await expect(footer).toHaveClass(/\bci-identity-card\b/);
  expect(await footer.evaluate((node) => [node.style.getPropertyValue('--ci-theme'), getComputedStyle(node).borderLeftWidth])).toEqual(['#AA3311', '3px']);

  // A name element whose text is stale: only its own text is rewritten.
  await page.evaluate((id) => {
    const name = document.createElement('strong');
    name.id = 'staleName';
    const suffix = document.createElement('span');
    suffix.className = 'you';
    suffix.textContent = ' (you)';
    name.append('Someone else', suffix);
    document.querySelector('#messages .message-top').append(name);
    window.VelmoIdentity.bind(name, id, 'name');
  }, bob.id);
  await expect(page.locator('#staleName')).toHaveText(`${HOSTILE_NAME} (you)`);
  await expect(page.locator('#staleName > span.you')).toHaveText(' (you)');
  await expectInert(page);
});

test('lookups leave in batches of at most 50, 30 ms apart; the cache answers for 35 s; the pass asks again for what is on screen', async ({ page, site, backend }) => {
  const world = await seedWorld(backend, { users: [{ handle: 'alice', displayName: 'Alice' }] });
  await page.addInitScript(logQueryTimes);
  const sent = recordQueries(page);
  await openOnClock(page, site, world.users.alice);
  // The page's own lookups are all answered before the probes start: two
  // checks 50 ms of page time apart (more than one batch timer) see the same
  // number of queries, every one answered.
  let answered = 0;
  page.on('requestfinished', (request) => isQuery(request) && (answered += 1));
  let idleAt = -1;
  await stepUntil(page, async () => {
    const logged = await page.evaluate(() => window.queryLog.length);
    const idle = logged > 0 && logged === sent.length && answered === logged;
    const stable = idle && logged === idleAt;
    idleAt = idle ? logged : -1;
    return stable;
  });

  const ids = await page.evaluate(() => Array.from({ length: 120 }, () => crypto.randomUUID()));
  const probe = new Set(ids);
  const probeLog = () =>
    page.evaluate((list) => window.queryLog.filter((entry) => entry.ids.some((id) => list.includes(id))), ids);
  const start = await page.evaluate(() => Date.now());
  await bindProbes(page, ids);
  await bindProbes(page, ids.slice(0, 10));
  // Callers waiting on the same ids join their queue slots, and are answered once the answers are cached.
  await page.evaluate((list) => {
    window.probesAnswered = Promise.all(list.map((id) => window.VelmoIdentity.get(id)));
  }, ids);
  await page.clock.runFor(200);
  await page.evaluate(() => window.probesAnswered);

  const batches = await probeLog();
  expect(batches.map((entry) => entry.at - start)).toEqual([30, 60, 90]);
  expect(batches.map((entry) => entry.ids.length)).toEqual([50, 50, 20]);
  expect(batches.flatMap((entry) => entry.ids)).toEqual(ids);
  await expect.poll(() => sent.filter((list) => list.some((id) => probe.has(id))).length).toBe(3);

  // Within 35 s the cache answers every new binding.
  await page.clock.runFor(10_000);
  await bindProbes(page, ids);
  await page.clock.runFor(200);
  expect(await probeLog()).toHaveLength(3);

  // People no longer on screen are forgotten; the rest are asked for once, together.
  await page.evaluate(
    (gone) => document.querySelectorAll('.probe').forEach((node) => gone.includes(node.dataset.velmoIdentityId) && node.remove()),
    ids.slice(0, 100),
  );
  // Page time moves in 1 s steps until the pass after the entries' expiry has asked.
  for (let step = 0; step < 60 && (await probeLog()).length < 4; step += 1) await page.clock.runFor(1_000);
  const after = await probeLog();
  expect(after).toHaveLength(4);
  expect(after[3].at - start).toBeGreaterThanOrEqual(35_000);
  expect(after[3].ids.filter((id) => probe.has(id))).toEqual(ids.slice(100));
  await expect.poll(() => sent.filter((list) => list.some((id) => probe.has(id))).length).toBe(4);
});

test('an own save made while a lookup is under way outlives its older answer', async ({ page, site, backend }) => {
  const world = await crew(backend);
  const { alice } = world.users;
  await saveStyle(backend, alice, { nameplate: 'ember' });
  const sent = recordQueries(page);
  await openOnClock(page, site, alice);
  await stepUntil(page, async () => (await page.locator('#myName').getAttribute('data-ci-plate')) === 'ember');
  const before = sent.length;

  await backend.control('delay', { path: QUERY, ms: 500 });
  const answered = page.waitForResponse((response) => isQuery(response.request()));
  await page.evaluate((id) => {
    window.events = [];
    document.addEventListener('velmo:profile-updated', (event) => window.events.push(event.detail));
    window.lookup = window.VelmoIdentity.get(id, { fresh: true });
  }, alice.id);
  await page.clock.runFor(30);
  await expect.poll(() => sent.length).toBe(before + 1);
  await page.evaluate(() => {
    const style = { ...window.VelmoIdentity.safe(), nameplate: 'sunburst', frame: 'bloom' };
    window.VelmoIdentity.publishSelf(style, window.VelmoConnected.getState().me);
  });
  await expect(page.locator('#myName')).toHaveAttribute('data-ci-plate', 'sunburst');
  await expect(page.locator('#mySidebarAvatar')).toHaveAttribute('data-ci-frame', 'bloom');

  await answered;
  const result = await page.evaluate(() => window.lookup);
  expect(result).toMatchObject({ nameplate: 'sunburst', frame: 'bloom' });
  await expect(page.locator('#myName')).toHaveAttribute('data-ci-plate', 'sunburst');
  expect(await page.evaluate(() => window.events)).toEqual([{ id: alice.id }]);
});

test('a sign-out answers a lookup in flight at once with the defaults, and its late answer paints nothing', async ({ page, site, backend }) => {
  const world = await crew(backend);
  const { alice, bob } = world.users;
  await saveStyle(backend, bob, { nameplate: 'ember', frame: 'orbit' });
  await openOnClock(page, site, alice);
  await lookedUp(page, alice.id);

  await backend.control('delay', { path: QUERY, ms: 800 });
  let lateAnswer = false;
  const answered = page.waitForResponse((response) => isQuery(response.request())).then(() => (lateAnswer = true));
  await page.evaluate((id) => {
    window.lookup = null;
    window.VelmoIdentity.get(id).then((style) => (window.lookup = style));
  }, bob.id);
  await bindProbes(page, [bob.id]);
  await bindProbes(page, [bob.id], 'avatar');
  const leaving = page.waitForRequest(isQuery);
  await page.clock.runFor(30);
  await leaving;

  // The account pop-over signs out through this button, which the friends layer hides.
  await page.locator('#signOutBtn').evaluate((button) => button.click());
  await expect.poll(() => page.evaluate(() => window.lookup)).toEqual(DEFAULT_STYLE);
  expect(lateAnswer).toBe(false);

  await answered;
  await page.clock.runFor(100);
  await expect(page.locator('#authView')).toBeVisible();
  await expect(page.locator('.probe').first()).toHaveAttribute('data-ci-plate', 'none');
  await expect(page.locator('.probe').last()).toHaveAttribute('data-ci-frame', 'none');
  // Nothing of the late answer was kept: a new binding finds no cached style.
  await bindProbes(page, [bob.id]);
  await expect(page.locator('.probe').last()).toHaveAttribute('data-ci-plate', 'none');
});

test('a new avatar replaces the feed picture within one pass with one picture request; a removed one leaves the presence dot', async ({ page, site, backend }) => {
  const world = await crew(backend);
  const { alice, bob } = world.users;
  await uploadAvatar(backend, bob);
  await uploadAvatar(backend, alice);
  await saveStyle(backend, bob, { frame: 'orbit' });
  const groupId = world.groups[0].id;
  await backend.control('seed', {
    messages: [
      { type: 'group', id: groupId, sender: 'bob', body: 'first from bob' },
      { type: 'group', id: groupId, sender: 'bob', body: 'second from bob' },
    ],
  });
  await openOnClock(page, site, alice);
  await openGroup(page, 'Weekend Crew');
  // Bob's stored frame shows once the answer about him is in the cache.
  await stepUntil(page, async () => (await page.locator('#messages .msgavatar').first().getAttribute('data-ci-frame')) === 'orbit');
  const bobPictures = page.locator('#messages .msgavatar img');
  await expect(bobPictures).toHaveCount(2);
  await expect(page.locator('#mySidebarAvatar img')).toHaveCount(1);
  // Past the sync's first message re-read, so that no feed redraw brings the new picture.
  await page.clock.runFor(12_500);

  const pictureRequests = [];
  page.on('request', (request) => new URL(request.url()).pathname === `/v1/media/user/${bob.id}/avatar` && pictureRequests.push(request));
  const oldSources = await bobPictures.evaluateAll((images) => images.map((image) => image.src));
  await uploadAvatar(backend, bob);
  await backend.ok(`/v1/media/user/${alice.id}/avatar`, { method: 'DELETE', token: alice.token });

  await page.clock.runFor(33_000);
  await expect(page.locator('#messages .msgavatar[data-ci-avatar-rev="2"]')).toHaveCount(2);
  await expect.poll(() => bobPictures.evaluateAll((images) => images.map((image) => image.src))).not.toEqual(oldSources);
  const newSources = await bobPictures.evaluateAll((images) => images.map((image) => image.src));
  expect(new Set(newSources).size).toBe(1);
  expect(newSources.some((source) => oldSources.includes(source))).toBe(false);
  expect(pictureRequests).toHaveLength(1);

  await expect(page.locator('#mySidebarAvatar')).toHaveAttribute('data-ci-avatar-rev', '0');
  await expect(page.locator('#mySidebarAvatar img')).toHaveCount(0);
  await expect(page.locator('#mySidebarAvatar .statusdot')).toHaveCount(1);
});

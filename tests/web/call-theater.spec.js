// The watch theater in the client page, with made-up shares: the sound
// rules and their stored settings, switching streams without rebuilding the
// strip, the ended screen with "Back to lounge", the floating panel and the
// expanded player.
import { expect, test } from './fixtures.js';
import { installTestMedia } from './call-media.js';

// Sets up two remote shares (one with sound), the user's own share and a
// render helper in the page; window.theater(options) renders into #watchHost.
function setUpTheater() {
  const host = document.createElement('div');
  host.id = 'watchHost';
  host.style.cssText = 'position:fixed;inset:0;display:grid';
  document.body.append(host);
  const media = window.velmoTestMedia;
  const remote = (key, name, label, withSound) => {
    const video = document.createElement('video');
    video.srcObject = media.video(label);
    const stream = { key, peerId: key, id: `u-${key}`, name, label, startedAt: Date.now() - 249_000, media: video };
    if (withSound) {
      stream.audioTrack = media.audio(300).getAudioTracks()[0];
      stream.audio = new Audio();
      stream.audio.srcObject = new MediaStream([stream.audioTrack]);
    }
    return stream;
  };
  window.shares = {
    ann: remote('p-ann', 'Ann', 'Raid night', true),
    ben: remote('p-ben', 'Ben', 'Slides', false),
    mine: { key: 'self', id: 'u-me', name: 'Me', label: 'My screen', track: media.video('mine').getVideoTracks()[0], mine: true },
  };
  window.people = [
    { id: 'u-me', name: 'Me', me: true, signalKey: 'self' },
    { id: 'u-ann', name: 'Ann', signalKey: 'p-ann', screen: true },
    { id: 'u-cid', name: 'Cid', signalKey: 'p-cid', muted: true },
  ];
  window.selections = [];
  window.theater = (options) => window.VelmoStreamTheater.render({
    display: host, people: window.people, onSelect: (key) => window.selections.push(key),
    callControls: { joined: true }, ...options,
  });
}

const snapshot = () => {
  const theater = document.querySelector('.velmo-watch-theater');
  const ann = window.shares.ann.audio;
  return {
    title: theater.querySelector('.velmo-watch-title').textContent,
    status: theater.querySelector('.velmo-watch-audio-status').textContent,
    toggle: [theater.querySelector('.velmo-watch-audio-toggle').textContent, theater.querySelector('.velmo-watch-audio-toggle').disabled],
    slider: theater.querySelector('.velmo-watch-volume').disabled,
    annAudio: [ann.muted, ann.volume],
    state: window.VelmoStreamTheater.getAudioState(),
  };
};

// The host sits outside the application view's call frame, where the videos
// take their natural size; controls are therefore worked directly.
const press = (locator) => locator.evaluate((node) => node.click());
const slide = (locator, value) => locator.evaluate((node, v) => { node.value = v; node.dispatchEvent(new Event('input', { bubbles: true })); }, value);

test.beforeEach(async ({ page, site }) => {
  await page.addInitScript(installTestMedia);
  await site.openClient(page);
  await page.evaluate(setUpTheater);
});

test('sound rules: the chosen share plays through its own element; deafen, own share, no sound; slider and button stored', async ({ page }) => {
  await page.evaluate(() => window.theater({ streams: [window.shares.ann, window.shares.ben, window.shares.mine], selected: 'p-ann' }));
  expect(await page.evaluate(snapshot)).toMatchObject({
    title: 'Raid night', status: 'Stream audio', toggle: ['Mute stream', false], slider: false, annAudio: [false, 1],
    state: { volume: 100, muted: false, selected: 'p-ann', deafened: false },
  });
  expect(await page.locator('.velmo-watch-clock').textContent()).toMatch(/^04:(09|10)$/);
  expect(await page.evaluate(() => [...document.querySelectorAll('#watchHost video')].every((v) => v.muted))).toBe(true);

  await slide(page.locator('#velmoStreamVolume'), '0');
  expect(await page.evaluate(snapshot)).toMatchObject({ toggle: ['Unmute stream', false], annAudio: [true, 0], state: { volume: 0, muted: true } });
  await press(page.getByRole('button', { name: 'Unmute stream' }));
  expect(await page.evaluate(snapshot)).toMatchObject({ toggle: ['Mute stream', false], annAudio: [false, 0.5], state: { volume: 50, muted: false } });
  expect(await page.evaluate(() => JSON.parse(localStorage.getItem('velmo-stream-audio-v1')))).toEqual({ volume: 50, muted: false });

  await page.evaluate(() => window.theater({ streams: [window.shares.ann], selected: 'p-ann', deafen: true }));
  expect(await page.evaluate(snapshot)).toMatchObject({ status: 'Deafened', toggle: ['Mute stream', false], annAudio: [true, 0.5] });

  await page.evaluate(() => window.theater({ streams: [window.shares.ann, window.shares.ben], selected: 'p-ben' }));
  expect(await page.evaluate(snapshot)).toMatchObject({ status: 'No shared audio', toggle: ['Mute stream', true], slider: true, annAudio: [true, 0.5] });

  await page.evaluate(() => window.theater({ streams: [window.shares.mine, window.shares.ann], selected: 'self' }));
  expect(await page.evaluate(snapshot)).toMatchObject({ title: 'My screen', status: 'Your stream', slider: true });
  expect(await page.locator('.velmo-watch-tile.is-live').first().textContent()).toContain('Me (you)');

  // The settings survive a reload.
  await page.reload();
  expect(await page.evaluate(() => window.VelmoStreamTheater.getAudioState())).toEqual({ volume: 50, muted: false, selected: null, deafened: false });
});

test('switching the selection keeps the root, player and tiles; the strip rebuilds only on a change', async ({ page }) => {
  await page.evaluate(() => {
    window.theater({ streams: [window.shares.ann, window.shares.ben], selected: 'missing' });
    window.first = { root: document.querySelector('.velmo-watch-theater'), video: document.querySelector('.velmo-watch-main-video'), tiles: [...document.querySelectorAll('.velmo-watch-tile')] };
  });
  const marks = () => page.evaluate(() => [...document.querySelectorAll('.velmo-watch-tile')].map((t) =>
    [t.dataset.streamKey, t.classList.contains('selected'), t.getAttribute('aria-pressed'), t.disabled]));
  expect(await marks()).toEqual([
    ['p-ann', true, 'true', false], ['p-ben', false, 'false', false],
    ['member:u-me', false, null, true], ['member:u-ann', false, null, true], ['member:u-cid', false, null, true],
  ]);
  await press(page.getByRole('button', { name: "Watch Ben's Slides" }));
  expect(await page.evaluate(() => window.selections)).toEqual(['p-ben']);
  await page.evaluate(() => window.theater({ streams: [window.shares.ann, window.shares.ben], selected: 'p-ben' }));
  expect((await marks()).slice(0, 2)).toEqual([['p-ann', false, 'false', false], ['p-ben', true, 'true', false]]);
  expect(await page.evaluate(() => {
    const tiles = [...document.querySelectorAll('.velmo-watch-tile')];
    return [
      document.querySelector('.velmo-watch-theater') === window.first.root,
      document.querySelector('.velmo-watch-main-video') === window.first.video,
      tiles.every((t, i) => t === window.first.tiles[i]),
      window.shares.ann.audio.muted,
      document.querySelector('.velmo-watch-title').textContent,
    ];
  })).toEqual([true, true, true, true, 'Slides']);

  const person = page.locator('[data-stream-key="member:u-cid"]');
  await expect(person).toHaveAttribute('aria-label', 'Cid is in voice');
  await expect(person).toHaveAttribute('title', "Cid isn't streaming");
  await expect(person).toHaveClass(/is-muted/);
  // Speaking reports reach the theater's person tiles, never a muted one.
  await page.evaluate(() => { window.VelmoVoiceSpaces.activity('p-ann', true); window.VelmoVoiceSpaces.activity('p-cid', true); });
  await expect(page.locator('[data-stream-key="member:u-ann"]')).toHaveClass(/is-speaking/);
  await expect(person).not.toHaveClass(/is-speaking/);
  await expect(person.locator('.velmo-space-state')).toHaveText('Muted');
  // Clearing the scene's marks leaves a theater on screen as it is.
  await page.evaluate(() => window.VelmoVoiceSpaces.clear());
  await expect(page.locator('[data-stream-key="member:u-ann"]')).toHaveClass(/is-speaking/);

  // A person leaving changes the strip.
  await page.evaluate(() => { window.people = window.people.slice(0, 2); window.theater({ streams: [window.shares.ann, window.shares.ben], selected: 'p-ben' }); });
  expect(await page.evaluate(() => document.querySelector('.velmo-watch-tile') === window.first.tiles[0])).toBe(false);
});

test('the ended screen: "Back to lounge" clears the theater and hands back', async ({ page }) => {
  expect(await page.evaluate(() => window.VelmoStreamTheater.renderEnded({ display: document.getElementById('watchHost') }))).toBe(false);
  await page.evaluate(() => window.theater({ streams: [window.shares.ann], selected: 'p-ann' }));
  const ended = await page.evaluate(() => {
    window.closes = 0;
    const result = window.VelmoStreamTheater.renderEnded({
      display: document.getElementById('watchHost'), people: [{ id: 'u-me', name: 'Me' }], callControls: { joined: true }, onClose: () => { window.closes += 1; },
    });
    return {
      result,
      lines: [...document.querySelectorAll('.velmo-watch-buffer > *')].map((n) => n.textContent),
      info: document.querySelector('.velmo-watch-heading-info').textContent,
      tiles: [...document.querySelectorAll('.velmo-watch-tile')].map((t) => t.dataset.streamKey),
      annMuted: window.shares.ann.audio.muted,
      selected: window.VelmoStreamTheater.hasSelection(),
    };
  });
  expect(ended).toEqual({
    result: true, lines: ['This stream has ended.', "You're still connected to the call.", 'Back to lounge'],
    info: 'Stream ended', tiles: ['member:u-me'], annMuted: true, selected: true,
  });
  await press(page.getByRole('button', { name: 'Back to lounge' }));
  expect(await page.evaluate(() => [window.closes, window.VelmoStreamTheater.hasSelection()])).toEqual([1, false]);
});

test('the floating panel keeps the stream, collapses, goes back to the room view and closes with the last stream', async ({ page }) => {
  expect(await page.evaluate(() => window.VelmoStreamTheater.detach(() => {}))).toBe(false);
  await page.evaluate(() => window.theater({ streams: [window.shares.ann], selected: 'p-ann' }));
  await page.evaluate(() => { window.returns = 0; window.VelmoStreamTheater.detach(() => { window.returns += 1; }); });
  const panel = page.getByRole('region', { name: 'Ongoing Velmo stream' });
  await expect(panel.locator('.velmo-watch-theater')).toHaveCount(1);
  expect(await page.evaluate(() => [window.VelmoStreamTheater.isFloating(), window.shares.ann.audio.muted])).toEqual([true, false]);
  await panel.getByRole('button', { name: 'Hide video' }).click();
  await expect(panel).toHaveClass(/velmo-floating-collapsed/);
  await panel.getByRole('button', { name: 'Show video' }).click();
  await expect(panel).not.toHaveClass(/velmo-floating-collapsed/);
  await panel.getByRole('button', { name: 'Return to call' }).click();
  expect(await page.evaluate(() => window.returns)).toBe(1);

  // Back in the room view: the theater leaves the panel, which is removed.
  await page.evaluate(() => window.theater({ streams: [window.shares.ann], selected: 'p-ann' }));
  await expect(panel).toHaveCount(0);
  await expect(page.locator('#watchHost .velmo-watch-theater')).toHaveCount(1);

  await page.evaluate(() => window.VelmoStreamTheater.detach(() => {}));
  await page.evaluate(() => window.VelmoStreamTheater.refreshFloating({ people: window.people, streams: [window.shares.ann], selected: 'p-ann' }));
  await expect(panel).toHaveCount(1);
  await page.evaluate(() => window.VelmoStreamTheater.refreshFloating({ people: window.people, streams: [] }));
  await expect(panel).toHaveCount(0);
  expect(await page.evaluate(() => [window.VelmoStreamTheater.isFloating(), window.VelmoStreamTheater.hasSelection(), window.shares.ann.audio.muted])).toEqual([false, false, true]);
});

test('a refused fullscreen expands the player; Escape or a second press restores it', async ({ page }) => {
  await page.evaluate(() => {
    window.theater({ streams: [window.shares.ann], selected: 'p-ann' });
    document.querySelector('.velmo-watch-player').requestFullscreen = () => Promise.reject(new Error('refused'));
  });
  const player = page.locator('.velmo-watch-player');
  const expand = page.locator('.velmo-watch-expand');
  await press(expand);
  await expect(player).toHaveClass(/velmo-watch-expanded/);
  await expect(expand).toHaveText('Exit fullscreen');
  await expect(expand).toHaveAttribute('aria-pressed', 'true');
  await page.keyboard.press('Escape');
  await expect(player).not.toHaveClass(/velmo-watch-expanded/);
  await expect(expand).toHaveText('Expand');
  await press(expand);
  await press(expand);
  await expect(player).not.toHaveClass(/velmo-watch-expanded/);
  await expect(expand).toHaveAttribute('aria-label', 'Expand stream to fullscreen');
});

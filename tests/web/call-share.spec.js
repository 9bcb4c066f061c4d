// Screen sharing and the camera end to end: the share dialog, what a viewer
// sees, every way a share stops, and the camera of a video direct call.
import { expect, test } from './fixtures.js';
import { installTestMedia } from './call-media.js';
import { callWorld, closeAll, join, connectedPeers, recordSentFrames, groupPair } from './call-world.js';

// The browser's picker stands in as a drawn canvas with a tone as its sound.
function fakeDisplay() {
  navigator.mediaDevices.getDisplayMedia = async () => {
    const stream = window.velmoTestMedia.video('share', { width: 640, height: 360 });
    for (const track of window.velmoTestMedia.audio(330).getAudioTracks()) stream.addTrack(track);
    window.lastShare = stream;
    return stream;
  };
}

// Keeps every camera track the page captures, to see it stop.
function recordCameras() {
  window.cameraTracks = [];
  const take = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
  navigator.mediaDevices.getUserMedia = async (constraints) => {
    const stream = await take(constraints);
    if (constraints.video) window.cameraTracks.push(...stream.getVideoTracks());
    return stream;
  };
}

function refusingPicker() {
  navigator.mediaDevices.getDisplayMedia = () => Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
}

const script = (...parts) => parts.map((fn) => `(${fn})();`).join('\n');
const shareFrames = (page) => page.evaluate(() => window.sentFrames.filter((t) => t === 'screen-state' || t === 'stream-meta'));

async function openDialog(page) {
  await page.getByRole('button', { name: 'Share your screen' }).click();
  await expect(page.locator('#liveModal h2')).toHaveText('Share your screen');
}

test('a labelled share reaches the viewer live with sound; the dock, the browser\'s control and leaving stop it', async ({ browser, backend, site }) => {
  const { pages } = await callWorld({ browser, backend, site }, ['Alice', 'Bob'], { init: script(installTestMedia, fakeDisplay) });
  try {
    const [alice, bob] = pages;
    for (const page of pages) await join(page);
    await expect.poll(() => connectedPeers(bob)).toBe(1);
    // A newcomer is told everyone's state; only what the share sends counts here.
    await alice.evaluate(() => { window.sentFrames.length = 0; });

    await openDialog(alice);
    await alice.locator('#velmoShareMode').selectOption('detail');
    await alice.locator('#velmoShareQuality').selectOption('720p30');
    await alice.locator('#velmoShareLabel').fill('<b>Game</b>');
    await alice.getByRole('button', { name: 'Choose screen and share' }).click();
    await expect(alice.locator('#liveOverlay')).not.toHaveClass(/open/);
    expect(await shareFrames(alice)).toEqual(['screen-state', 'stream-meta']);

    await expect(bob.locator('.velmo-watch-title')).toHaveText('bGame/b');
    await expect(bob.locator('.velmo-watch-title')).toHaveClass(/velmo-user-text/);
    await expect(bob.locator('.velmo-watch-live')).toHaveText('LIVE');
    await expect.poll(() => bob.locator('.velmo-watch-main-video').evaluate((v) => v.videoWidth)).toBeGreaterThan(0);
    await expect(bob.locator('.velmo-watch-audio-status')).toHaveText('Stream audio');
    await expect(bob.locator('.velmo-voice-room .velmo-room-live')).toHaveText('LIVE');

    // Stopped from the dock: the viewer gets the ended screen.
    await alice.getByRole('button', { name: 'Share your screen' }).click();
    await expect(bob.getByText('This stream has ended.')).toBeVisible();
    expect(await shareFrames(alice)).toEqual(['screen-state', 'stream-meta', 'stream-meta', 'screen-state']);
    expect(await alice.evaluate(() => window.lastShare.getTracks().map((t) => t.readyState))).toEqual(['ended', 'ended']);

    // The browser's own stop control sends both frames.
    await openDialog(alice);
    await alice.getByRole('button', { name: 'Choose screen and share' }).click();
    await expect(bob.locator('.velmo-watch-live')).toHaveText('LIVE');
    await alice.evaluate(() => { window.sentFrames.length = 0; window.lastShare.getVideoTracks()[0].dispatchEvent(new Event('ended')); });
    expect(await shareFrames(alice)).toEqual(['stream-meta', 'screen-state']);
    expect(await alice.evaluate(() => window.VelmoVoice.getStatus().sharing)).toBe(false);

    // Leaving the call sends neither.
    await alice.evaluate(() => window.VelmoVoice.openShareSettings());
    await alice.getByRole('button', { name: 'Choose screen and share' }).click();
    await expect.poll(() => alice.evaluate(() => window.VelmoVoice.getStatus().sharing)).toBe(true);
    await alice.evaluate(() => { window.sentFrames.length = 0; });
    await alice.getByRole('button', { name: 'Disconnect from voice' }).click();
    expect(await shareFrames(alice)).toEqual([]);
    expect(await alice.evaluate(() => window.lastShare.getTracks().every((t) => t.readyState === 'ended'))).toBe(true);
  } finally {
    await closeAll(pages);
  }
});

test('the choices of the last share come back after a reload', async ({ browser, backend, site }) => {
  const { pages, space } = await callWorld({ browser, backend, site }, ['Alice'], { init: script(installTestMedia, fakeDisplay) });
  try {
    const [alice] = pages;
    await join(alice);
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Voice connected');
    await openDialog(alice);
    await expect(alice.locator('#velmoShareMode')).toHaveValue('gaming');
    await expect(alice.locator('#velmoShareQuality')).toHaveValue('auto');
    await alice.locator('#velmoShareMode').selectOption('detail');
    await alice.locator('#velmoShareQuality').selectOption('1440p45');
    await alice.getByRole('button', { name: 'Choose screen and share' }).click();
    await expect(alice.locator('#liveOverlay')).not.toHaveClass(/open/);

    await alice.reload();
    await expect(alice.locator('#appView')).toBeVisible();
    await alice.evaluate((id) => window.VelmoConnected.chooseSpace(id), space.id);
    await join(alice);
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Voice connected');
    await openDialog(alice);
    await expect(alice.locator('#velmoShareMode')).toHaveValue('detail');
    await expect(alice.locator('#velmoShareQuality')).toHaveValue('1440p45');
  } finally {
    await closeAll(pages);
  }
});

test('a refused picker keeps the dialog open with its reason; outside a call the dialog does not open; a server room offers no camera', async ({ browser, backend, site }) => {
  const { pages } = await callWorld({ browser, backend, site }, ['Alice'], { init: refusingPicker });
  try {
    const [alice] = pages;
    await alice.evaluate(() => window.VelmoVoice.openShareSettings());
    await expect(alice.locator('#liveToast')).toHaveText('Join a call or voice room first');
    await join(alice);
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Voice connected');
    await expect(alice.getByRole('button', { name: /Turn camera/ })).toHaveCount(0);
    await openDialog(alice);
    await alice.getByRole('button', { name: 'Choose screen and share' }).click();
    await expect(alice.locator('#modalError')).toHaveText('Screen selection cancelled or not permitted');
    await expect(alice.locator('#velmoStartShare')).toBeEnabled();
    await alice.evaluate(() => window.VelmoVoice.toggleCamera());
    await expect(alice.locator('#liveToast')).toHaveText('Join a direct call before enabling video');
  } finally {
    await closeAll(pages);
  }
});

test('a video direct call turns the camera on at open, the other sees it without a new offer; off during a reconnect ends the capture', async ({ browser, backend, site }) => {
  const { pages } = await groupPair({ browser, backend, site }, recordSentFrames, recordCameras);
  try {
    for (const [i, page] of pages.entries()) {
      await page.evaluate((mode) => window.VelmoVoice.joinDirect(window.VelmoConnected.getState().groups[0], mode), i === 0 ? 'video' : 'voice');
    }
    const [alice, bob] = pages;
    await expect.poll(() => connectedPeers(bob)).toBe(1);
    await expect.poll(() => alice.evaluate(() => window.VelmoVoice.getStatus().camera)).toBe(true);
    const cameraOnBob = bob.locator('video.velmo-call-person-camera');
    await expect.poll(() => cameraOnBob.evaluate((v) => v.videoWidth).catch(() => 0)).toBeGreaterThan(0);
    // The camera takes the tile's circle, and the name stays in sight under it.
    // The circle's laid-out width: the speaking highlight's wiggle scales it
    // for a moment whenever the fake microphone beeps.
    expect(await cameraOnBob.evaluate((video) => {
      const name = video.closest('.velmo-call-person-tile').querySelector('.velmo-space-name').getBoundingClientRect();
      const strip = video.closest('.velmo-space-gallery').getBoundingClientRect();
      return [video.offsetWidth, name.bottom <= strip.bottom];
    })).toEqual([60, true]);
    // Off and on again from the toolbar: the slot's track changes, no side offers again.
    const offers = () => Promise.all(pages.map((p) => p.evaluate(() => window.sentFrames.filter((t) => t === 'rtc-offer').length)));
    const before = await offers();
    await alice.getByRole('button', { name: 'Turn camera off' }).click();
    await expect(cameraOnBob).toHaveCount(0);
    await alice.getByRole('button', { name: 'Turn camera on' }).click();
    await expect.poll(() => cameraOnBob.evaluate((v) => v.videoWidth).catch(() => 0)).toBeGreaterThan(0);
    expect(await offers()).toEqual(before);

    await alice.clock.install();
    await backend.control('drop-sockets', {});
    await expect(alice.locator('.velmo-dock-state')).toHaveText('Reconnecting…');
    const after = await alice.evaluate(async () => {
      await window.VelmoVoice.toggleCamera();
      return { camera: window.VelmoVoice.getStatus().camera, states: window.cameraTracks.map((t) => t.readyState), toast: document.querySelector('#liveToast')?.textContent ?? '' };
    });
    expect(after).toEqual({ camera: false, states: ['ended', 'ended'], toast: expect.not.stringContaining('direct call') });
  } finally {
    await closeAll(pages);
  }
});

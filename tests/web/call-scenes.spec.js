// Voice-space scenes in the client page: the surface for 0, 3 and 12 people,
// seats kept across renders, speaking marks, the room style picker, the
// Classic hand-off, a re-render while expanded and the camera focus.
import { expect, test } from './fixtures.js';
import { installTestMedia } from './call-media.js';

// Renders a scene into a fresh container and describes it as plain data.
function renderScene(config) {
  let host = document.getElementById('sceneHost');
  if (!host) {
    host = document.createElement('div');
    host.id = 'sceneHost';
    host.style.cssText = 'position:fixed;inset:0;display:grid;background:#000';
    document.body.append(host);
  }
  const { names = [], muted = [], ...settings } = config;
  const people = names.map((name, i) => ({ id: `u${name}`, name, signalKey: i === 0 && config.me ? 'self' : `p${name}`, me: i === 0 && config.me, muted: muted.includes(name) }));
  window.sceneCalls = [];
  window.VelmoVoiceSpaces.render({ ...settings, display: host, people, onClassic: () => window.sceneCalls.push('classic') });
  const scene = host.querySelector('.velmo-space-scene');
  if (!scene) return null;
  return {
    theme: scene.dataset.theme,
    title: scene.querySelector('.velmo-space-title').textContent,
    summary: scene.querySelector('.velmo-space-summary').textContent,
    stageName: scene.querySelector('.velmo-space-world').getAttribute('aria-label'),
    markers: [...scene.querySelectorAll('.velmo-space-backdrop .velmo-space-person')].map((m) => [m.querySelector('.velmo-space-name').textContent, m.style.left, m.style.top]),
    tiles: [...scene.querySelectorAll('.velmo-space-gallery .velmo-space-person')].map((t) => t.querySelector('.velmo-space-name').textContent),
    empty: scene.querySelector('.velmo-call-empty')?.textContent ?? null,
    join: scene.querySelector('.velmo-call-join')?.textContent ?? null,
    joinDisabled: scene.querySelector('.velmo-call-join')?.disabled ?? null,
  };
}

test('scenes with 0, 3 and 12 people, and seats kept after a leave', async ({ page, site }) => {
  await site.openClient(page);
  const empty = await page.evaluate(renderScene, { roomId: 'r1', roomName: 'Lounge', names: [] });
  expect(empty).toMatchObject({ theme: 'living', title: 'Lounge', summary: '0/10 in voice', stageName: 'Gaming Lounge call stage', markers: [], tiles: [], empty: 'Make yourself at home. Join voice to get started.', join: 'Join voice', joinDisabled: false });

  const three = await page.evaluate(renderScene, { roomId: 'r1', roomName: 'Lounge', names: ['Ann', 'Ben', 'Cat'], joined: true, connected: true, me: true });
  expect(three.summary).toBe('Connected · 3/10 in voice');
  expect(three.markers).toEqual([['Ann (you)', '33%', '36%'], ['Ben', '45%', '36%'], ['Cat', '58%', '36%']]);
  expect(three.tiles).toEqual(['Ann (you)', 'Ben', 'Cat']);
  expect(three.join).toBeNull();
  // The suffix stays outside the part the identity layer repaints.
  const bound = await page.evaluate(() => document.querySelector('.velmo-space-name-text').textContent);
  expect(bound).toBe('Ann');

  const afterLeave = await page.evaluate(renderScene, { roomId: 'r1', roomName: 'Lounge', names: ['Ann', 'Cat', 'Dan'], joined: true, connected: false, me: true });
  expect(afterLeave.markers).toEqual([['Ann (you)', '33%', '36%'], ['Cat', '58%', '36%'], ['Dan', '45%', '36%']]);
  expect(afterLeave.summary).toBe('Connecting · 3/10 in voice');

  const names = Array.from({ length: 12 }, (_, i) => `P${i}`);
  const twelve = await page.evaluate(renderScene, { roomId: 'r2', roomName: 'Crowd', names });
  expect(twelve.markers).toHaveLength(10);
  expect(twelve.tiles).toEqual(names.slice(0, 10));
  expect(twelve.summary).toBe('10/10 in voice');
  expect([twelve.join, twelve.joinDisabled]).toEqual(['Room full · 10/10', true]);

  // Hostile names stay text.
  const hostile = await page.evaluate(renderScene, { roomId: 'r3', roomName: '<img src=x onerror=alert(1)>', names: ['<b>x</b>'] });
  expect(hostile.title).toBe('<img src=x onerror=alert(1)>');
  expect(await page.locator('#sceneHost img, #sceneHost b').count()).toBe(0);
  expect(await page.locator('#sceneHost .velmo-space-title').evaluate((n) => n.classList.contains('velmo-user-text'))).toBe(true);
});

test('a render with nothing new keeps the surface; a change or a clear builds it again', async ({ page, site }) => {
  await site.openClient(page);
  const config = { roomId: 'r1', roomName: 'Lounge', names: ['Ann', 'Ben'], joined: true, connected: true, me: true };
  await page.evaluate(renderScene, config);
  // Tags the title on the page, renders, and answers whether the tag survived.
  const kept = async (next, between = () => {}) => {
    await page.evaluate(() => { document.querySelector('#sceneHost .velmo-space-title').dataset.tag = 'built before'; });
    await page.evaluate(between);
    await page.evaluate(renderScene, next);
    return page.evaluate(() => document.querySelector('#sceneHost .velmo-space-title').dataset.tag === 'built before');
  };
  expect(await kept(config)).toBe(true);
  expect(await kept({ ...config, connected: false })).toBe(false);
  expect(await kept({ ...config, connected: false, muted: ['Ben'] })).toBe(false);
  expect(await kept({ ...config, connected: false, muted: ['Ben'] }, () => window.VelmoVoiceSpaces.clear())).toBe(false);
  expect(await kept({ ...config, connected: false, muted: ['Ben'] }, () => document.getElementById('sceneHost').replaceChildren())).toBe(false);
});

test('speaking marks follow reports, respect mutes and clear from the scene only', async ({ page, site }) => {
  await site.openClient(page);
  await page.evaluate(renderScene, { roomId: 'r1', roomName: 'Lounge', names: ['Ann', 'Ben'], joined: true, me: true, muted: ['Ben'] });
  const marks = () => page.evaluate(() => [...document.querySelectorAll('#sceneHost .velmo-space-person')].map((n) =>
    [n.dataset.voiceKey, n.classList.contains('is-speaking'), n.querySelector('.velmo-space-state').textContent]));
  expect(await marks()).toEqual([['self', false, 'You'], ['pBen', false, 'Muted'], ['self', false, 'You'], ['pBen', false, 'Muted']]);
  await page.evaluate(() => { window.VelmoVoiceSpaces.activity('self', true, 0.5); window.VelmoVoiceSpaces.activity('pBen', true, 2); });
  expect(await marks()).toEqual([['self', true, 'Speaking'], ['pBen', false, 'Muted'], ['self', true, 'Speaking'], ['pBen', false, 'Muted']]);
  expect(await page.evaluate(() => window.VelmoVoiceSpaces.getActivity('pBen'))).toEqual({ talking: true, level: 1 });
  // Level reports that leave every mark as it is touch nothing on the page.
  const writes = await page.evaluate(() => {
    const watcher = new MutationObserver(() => {});
    watcher.observe(document.getElementById('sceneHost'), { subtree: true, childList: true, attributes: true, characterData: true });
    for (const level of [0.2, 0.6, 0.9]) window.VelmoVoiceSpaces.activity('self', true, level);
    const seen = watcher.takeRecords().length;
    watcher.disconnect();
    return seen;
  });
  expect(writes).toBe(0);
  // A key with quotes is compared, never put into a selector.
  await page.evaluate(() => window.VelmoVoiceSpaces.activity('"]x', true));
  // A new render takes the stored state at once.
  await page.evaluate(renderScene, { roomId: 'r1', roomName: 'Lounge', names: ['Ann', 'Ben'], joined: true, me: true });
  expect((await marks())[1]).toEqual(['pBen', true, 'Speaking']);
  await page.evaluate(() => window.VelmoVoiceSpaces.activity('self', false));
  expect((await marks())[0]).toEqual(['self', false, 'You']);
  await page.evaluate(() => window.VelmoVoiceSpaces.clear());
  expect((await marks()).map(([, speaking]) => speaking)).toEqual([false, false, false, false]);
  expect(await page.evaluate(() => window.VelmoVoiceSpaces.getActivity('pBen'))).toEqual({ talking: false, level: 0 });
});

test('the picker stores the theme and asks for a re-render; Classic hands over; a re-render keeps the expanded surface', async ({ page, site }) => {
  await page.route('**/beta/voice.js*', (route) => route.abort()); // the stand-in takes the call engine's place
  await page.addInitScript(() => { window.VelmoVoice = { refreshView: () => { window.refreshes = (window.refreshes || 0) + 1; } }; });
  await site.openClient(page);
  await page.evaluate(renderScene, { roomId: 'r1', roomName: 'Lounge', names: ['Ann'] });
  await page.locator('#sceneHost .velmo-space-select').selectOption('office');
  expect(await page.evaluate(() => [localStorage.getItem('velmo-voice-space-theme'), window.VelmoVoiceSpaces.getTheme(), window.refreshes])).toEqual(['office', 'office', 1]);
  const office = await page.evaluate(renderScene, { roomId: 'r1', roomName: 'Lounge', names: ['Ann'] });
  expect([office.theme, office.stageName, office.markers[0]]).toEqual(['office', 'Office call stage', ['Ann', '36%', '29%']]);
  const photo = await page.locator('#sceneHost .velmo-space-photo').evaluate((n) => getComputedStyle(n).backgroundImage);
  expect(photo).toContain('/beta/assets/voice-scenes/office.avif');
  // The picture is served and is the drawn office.
  const size = await page.evaluate(() => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
    img.onerror = () => resolve(null);
    img.src = './assets/voice-scenes/office.avif';
  }));
  expect(size).toEqual([900, 563]);

  await page.evaluate(() => window.VelmoVoiceSpaces.setTheme('disco'));
  expect(await page.evaluate(() => window.VelmoVoiceSpaces.getTheme())).toBe('office');
  await page.evaluate(() => { window.VelmoVoiceSpaces.setTheme('classic'); document.getElementById('sceneHost').replaceChildren(); });
  expect(await page.evaluate(renderScene, { roomId: 'r1', names: ['Ann'] })).toBeNull();
  expect(await page.evaluate(() => window.sceneCalls)).toEqual(['classic']);

  await page.reload();
  expect(await page.evaluate(() => window.VelmoVoiceSpaces.getTheme())).toBe('classic');
  await page.evaluate(() => localStorage.setItem('velmo-voice-space-theme', 'disco'));
  await page.reload();
  expect(await page.evaluate(() => window.VelmoVoiceSpaces.getTheme())).toBe('living');

  await page.evaluate(renderScene, { roomId: 'r1', names: ['Ann'] });
  await page.evaluate(() => {
    const scene = document.querySelector('.velmo-space-scene');
    scene.requestFullscreen = () => Promise.reject(new Error('refused'));
    window.firstScene = scene;
  });
  await page.getByRole('button', { name: 'Fullscreen call' }).click();
  await page.evaluate(renderScene, { roomId: 'r1', names: ['Ann', 'Ben'] });
  expect(await page.evaluate(() => {
    const scene = document.querySelector('.velmo-space-scene');
    return [scene === window.firstScene, scene.classList.contains('velmo-stage-expanded'), scene.querySelectorAll('.velmo-space-backdrop .velmo-space-person').length];
  })).toEqual([true, true, 2]);
});

test('a camera tile focuses that camera over the picture until its back button', async ({ page, site }) => {
  await page.addInitScript(installTestMedia);
  await page.route('**/beta/voice.js*', (route) => route.abort()); // the stand-in takes the call engine's place
  await page.addInitScript(() => { window.VelmoVoice = { refreshView: () => window.rerender() }; });
  await site.openClient(page);
  await page.evaluate(() => {
    const host = document.createElement('div');
    host.style.cssText = 'position:fixed;inset:0;display:grid';
    document.body.append(host);
    const track = window.velmoTestMedia.video('cam').getVideoTracks()[0];
    window.cameraOn = true;
    window.rerender = () => window.VelmoVoiceSpaces.render({
      display: host, roomId: 'r9', roomName: 'Cams',
      people: [{ id: 'u1', name: 'Ann', cameraTrack: window.cameraOn ? track : null }, { id: 'u2', name: 'Ben' }],
    });
    window.rerender();
  });
  // The host sits outside the application view's call frame, so buttons are pressed directly.
  const press = (name) => page.getByRole('button', { name }).evaluate((button) => button.click());
  await press("Focus Ann's camera");
  await expect(page.locator('.velmo-call-focused-camera')).toHaveCount(1);
  await expect(page.locator('.velmo-space-backdrop .velmo-space-person')).toHaveCount(0);
  await page.evaluate(() => { window.cameraOn = false; window.rerender(); });
  await expect(page.locator('.velmo-call-focused-camera')).toHaveCount(0);
  await expect(page.locator('.velmo-space-backdrop .velmo-space-person')).toHaveCount(2);
  await page.evaluate(() => { window.cameraOn = true; window.rerender(); });
  await expect(page.locator('.velmo-call-focused-camera')).toHaveCount(1);
  await press('Back to Gaming Lounge');
  await expect(page.locator('.velmo-call-focused-camera')).toHaveCount(0);
  await expect(page.locator('.velmo-call-person-camera')).toHaveCount(1);
});

// Voice-space scenes: a call shown as an illustrated room where everyone in
// it sits at a seat of their own, glowing while they speak, with a strip of
// round tiles and the call toolbar below. Keeps each room's seats, the chosen
// room style and the latest speaking reports, and marks speakers on the scene
// and in the watch theater's strip. Publishes window.VelmoVoiceSpaces.
import {
  CAPACITY, THEME_KEY, DEFAULT_THEME, THEMES, isTheme, getScene, sceneRatio,
  voiceKey, roomKey, assignSeats, summaryText, stateText, fitBox,
} from './scenes.js';
import { el, userText, avatar, bindIdentity, sourceStream, mutedVideo } from './people.js';

const EXPANDED = 'velmo-stage-expanded';
const MARKED = '.velmo-space-scene [data-voice-key], .velmo-watch-theater [data-voice-key]';

let theme = readTheme();
const seatMaps = new Map();
const activityByKey = new Map();
let focusId = null;
let observer = null;
// What the surface on the page was built from. The engine renders after
// every change of the call, and most of them (a connection state, a track
// arriving with its camera off) change nothing the scene shows: such a
// render keeps the surface instead of building it again.
let built = null;

function readTheme() {
  try {
    const stored = localStorage.getItem(THEME_KEY);
    return isTheme(stored) ? stored : DEFAULT_THEME;
  } catch {
    return DEFAULT_THEME;
  }
}

function refreshEngine() {
  const voice = window.VelmoVoice;
  if (voice && typeof voice.refreshView === 'function') voice.refreshView();
}

function setTheme(name) {
  if (!isTheme(name)) return;
  theme = name;
  try { localStorage.setItem(THEME_KEY, name); } catch { /* stays in memory */ }
  refreshEngine();
}

function createPicker() {
  const label = el('label', 'velmo-space-picker');
  label.append(el('span', 'velmo-space-picker-text', 'Room style'));
  const select = el('select', 'velmo-space-select');
  select.setAttribute('aria-label', 'Voice room appearance');
  for (const [value, title] of THEMES) {
    const option = el('option', '', title);
    option.value = value;
    select.append(option);
  }
  select.value = theme;
  select.addEventListener('change', () => setTheme(select.value));
  label.append(select);
  return label;
}

function getActivity(key) {
  const state = activityByKey.get(String(key));
  return state ? { ...state } : { talking: false, level: 0 };
}

// Speaking mark of one element showing a person, from the stored state.
function applyMark(node) {
  const key = node.dataset.voiceKey || '';
  const muted = node.classList.contains('is-muted');
  const speaking = getActivity(key).talking && !muted;
  // Level reports repeat the same mark; writing it again would still cost a
  // style, layout and paint pass.
  if (node.classList.contains('is-speaking') !== speaking) node.classList.toggle('is-speaking', speaking);
  const line = node.querySelector('.velmo-space-state');
  const text = stateText({ speaking, muted, streaming: node.classList.contains('is-streaming'), key });
  if (line && line.textContent !== text) line.textContent = text;
}

function activity(key, talking, level = 0) {
  const k = String(key);
  const value = typeof level === 'number' && Number.isFinite(level) ? Math.min(1, Math.max(0, level)) : 0;
  activityByKey.set(k, { talking: Boolean(talking), level: value });
  // Compared, never put into a selector: a key is outside text.
  for (const node of document.querySelectorAll(MARKED)) if (node.dataset.voiceKey === k) applyMark(node);
}

function clear() {
  if (observer) observer.disconnect();
  observer = null;
  built = null;
  activityByKey.clear();
  for (const node of document.querySelectorAll('.velmo-space-scene .is-speaking')) node.classList.remove('is-speaking');
}

function personNode(person, extraClass) {
  const node = el('div', `velmo-space-person${extraClass ? ` ${extraClass}` : ''}`);
  node.dataset.voiceKey = voiceKey(person);
  if (person.muted) node.classList.add('is-muted');
  if (person.screen) node.classList.add('is-streaming');
  const ring = el('div', 'velmo-space-ring');
  ring.append(avatar('velmo-space-avatar', person), el('span', 'velmo-space-soundwave'));
  const name = el('div', 'velmo-space-name');
  // The identity layer repaints the bound part with the display name; the
  // suffix stays outside it.
  name.append(bindIdentity(userText('span', 'velmo-space-name-text', person.name || ''), person.id, 'name'));
  if (person.me) name.append(el('span', 'velmo-space-you', ' (you)'));
  node.append(ring, name, el('div', 'velmo-space-state'));
  return node;
}

const cameraOf = (person) => sourceStream(person.cameraMedia, person.cameraTrack);

function stripTile(person) {
  const tile = personNode(person, 'velmo-call-person-tile');
  const camera = cameraOf(person);
  if (camera) {
    tile.querySelector('.velmo-space-ring').replaceWith(mutedVideo('velmo-call-person-camera', camera));
    const label = `Focus ${person.name || ''}'s camera`;
    const focus = userText('button', 'velmo-call-camera-focus', label);
    focus.type = 'button';
    focus.setAttribute('aria-label', label);
    focus.addEventListener('click', () => {
      focusId = person.id;
      refreshEngine();
    });
    tile.append(focus);
  }
  applyMark(tile);
  return tile;
}

function fallbackActions(config, full) {
  const row = el('div', 'velmo-space-actions');
  const button = (text, run, extra = '') => {
    const b = el('button', `velmo-stage-action${extra}`, text);
    b.type = 'button';
    b.addEventListener('click', () => { if (typeof run === 'function') run(); });
    row.append(b);
    return b;
  };
  if (config.joined) {
    button(config.muted ? 'Unmute microphone' : 'Mute microphone', config.onMute);
    button(config.sharing ? 'Stop sharing' : 'Share screen', config.onShare);
    button('Disconnect', config.onLeave, ' danger');
  } else {
    const join = button(full ? 'Room full · 10/10' : 'Join voice', config.onJoin, ' primary');
    join.disabled = Boolean(config.busy || config.canConnect === false || full);
  }
  return row;
}

function watchSize(world, backdrop, ratio) {
  const fit = () => {
    const box = fitBox(world.clientWidth, world.clientHeight, ratio);
    backdrop.style.width = `${box.width}px`;
    backdrop.style.height = `${box.height}px`;
  };
  requestAnimationFrame(fit);
  if (typeof ResizeObserver === 'function') {
    observer = new ResizeObserver(fit);
    observer.observe(world);
  }
}

// Two records with the same fields and values. The people list is compared
// apart; a callback only has to be there in both, since it acts on the
// engine's state whichever render made it.
function sameFields(a, b) {
  const keys = Object.keys(a).filter((key) => key !== 'people');
  const alike = (x, y) => Object.is(x, y) || (typeof x === 'function' && typeof y === 'function');
  return keys.length === Object.keys(b).filter((key) => key !== 'people').length && keys.every((key) => key in b && alike(a[key], b[key]));
}

function sameInputs(c, people) {
  if (!built || built.surface.parentNode !== c.display || built.theme !== theme || built.focusId !== focusId) return false;
  return sameFields(c, built.config) && people.length === built.people.length && people.every((p, i) => sameFields(p, built.people[i]));
}

function render(config) {
  const c = config || {};
  const { display } = c;
  if (!display) return;
  if (theme === 'classic') {
    built = null;
    if (typeof c.onClassic === 'function') c.onClassic();
    return;
  }
  const sceneTheme = getScene(theme) ? theme : DEFAULT_THEME;
  const scene = getScene(sceneTheme);
  const people = Array.isArray(c.people) ? c.people : [];
  if (sameInputs(c, people)) return;
  const shown = people.slice(0, CAPACITY);
  const full = people.length >= CAPACITY;

  // A surface in fullscreen or expanded keeps its element, so a re-render never leaves that mode.
  const previous = [...display.children].find((n) => n.classList.contains('velmo-space-scene'));
  const keep = previous && (document.fullscreenElement === previous || previous.classList.contains(EXPANDED));
  const surface = keep ? previous : el('section');
  surface.replaceChildren();
  surface.classList.add('velmo-space-scene', 'velmo-call-surface');
  surface.dataset.theme = sceneTheme;

  const top = el('header', 'velmo-space-top');
  const heading = el('div', 'velmo-space-header');
  heading.append(
    userText('h2', 'velmo-space-title', c.roomName || ''),
    el('p', 'velmo-space-summary', summaryText({ joined: c.joined, connected: c.connected }, people.length)),
  );
  top.append(heading, createPicker());

  const world = el('div', 'velmo-space-world');
  world.dataset.theme = sceneTheme;
  world.setAttribute('role', 'group');
  world.setAttribute('aria-label', `${scene.name} call stage`);
  const backdrop = el('div', 'velmo-space-backdrop');
  const photo = el('div', 'velmo-space-photo');
  photo.setAttribute('aria-hidden', 'true');
  photo.style.backgroundImage = `url("${scene.photo}")`;
  backdrop.append(photo);
  world.append(backdrop);

  const seats = seatMaps.get(roomKey(c)) || new Map();
  seatMaps.set(roomKey(c), seats);
  const seatOf = assignSeats(seats, people);
  const focused = focusId ? shown.find((p) => p.id === focusId) : null;
  const focusedCamera = focused ? cameraOf(focused) : null;
  if (focusedCamera) {
    world.append(mutedVideo('velmo-call-focused-camera', focusedCamera));
    const back = el('button', 'velmo-call-backdrop-button', `Back to ${scene.name}`);
    back.type = 'button';
    back.addEventListener('click', () => {
      focusId = null;
      refreshEngine();
    });
    world.append(back);
  } else {
    shown.forEach((person, i) => {
      const marker = personNode(person, 'velmo-space-seat');
      const [left, topPct] = scene.positions[seatOf[i]];
      marker.style.left = `${left}%`;
      marker.style.top = `${topPct}%`;
      applyMark(marker);
      backdrop.append(marker);
    });
  }

  const gallery = el('div', 'velmo-space-gallery');
  gallery.setAttribute('role', 'group');
  gallery.setAttribute('aria-label', 'Call participants');
  if (shown.length) for (const person of shown) gallery.append(stripTile(person));
  else gallery.append(el('p', 'velmo-call-empty', 'Make yourself at home. Join voice to get started.'));

  const footer = el('footer', 'velmo-space-bottom');
  const stage = window.VelmoCallStage;
  footer.append(stage && typeof stage.controls === 'function'
    ? stage.controls({ ...c, stage: surface, full })
    : fallbackActions(c, full));

  surface.append(top, world, gallery, footer);
  if (keep) for (const node of [...display.children]) { if (node !== surface) node.remove(); }
  else display.replaceChildren(surface);
  if (observer) observer.disconnect();
  observer = null;
  watchSize(world, backdrop, sceneRatio(sceneTheme));
  built = { surface, theme, focusId, config: { ...c }, people: people.map((p) => ({ ...p })) };
}

window.VelmoVoiceSpaces = {
  render,
  createPicker,
  activity,
  clear,
  getTheme: () => theme,
  setTheme,
  getActivity,
  getScene,
  capacity: () => CAPACITY,
};

// The watch theater: while someone in the call shares a screen, a large
// player for the chosen stream with its own sound control and fullscreen, a
// strip of live streams and people, and the call toolbar. Leaving the room
// view moves it into a floating panel so the stream goes on. One root and
// one main video live across renders; the strip is rebuilt only when what it
// shows changes. Publishes window.VelmoStreamTheater.
import { el, userText, avatar, bindIdentity, sourceStream, mutedVideo } from './people.js';
import { SOUND_KEY, clockText, readSoundSettings, soundPlays, trackLive, stripFingerprint } from './theater-rules.js';
import { voiceKey } from './scenes.js';

const EXPANDED = 'velmo-watch-expanded';
const COLLAPSED = 'velmo-floating-collapsed';

let sound = loadSound();
let ui = null; // the root and its parts
let selected = null;
let playerKey = null;
let playerStream = null;
let fingerprint = null;
let streams = [];
let deafened = false;
let panel = null;

function loadSound() {
  try {
    return readSoundSettings(localStorage.getItem(SOUND_KEY));
  } catch {
    return readSoundSettings(null);
  }
}

function saveSound() {
  try { localStorage.setItem(SOUND_KEY, JSON.stringify(sound)); } catch { /* unchanged */ }
}

const onPage = () => Boolean(ui && ui.root.isConnected);

function button(className, text) {
  const b = el('button', className, text);
  b.type = 'button';
  return b;
}

function buildRoot() {
  const root = el('section', 'velmo-watch-theater velmo-call-surface');
  root.setAttribute('aria-label', 'Voice channel streams and participants');

  const heading = el('div', 'velmo-watch-heading');
  const titleBlock = el('div', 'velmo-watch-heading-title');
  const title = userText('h2', 'velmo-watch-title');
  titleBlock.append(title);
  const info = el('div', 'velmo-watch-heading-info');
  heading.append(titleBlock, info);

  const player = el('div', 'velmo-watch-player');
  const video = el('video', 'velmo-watch-main-video');
  video.autoplay = true;
  video.playsInline = true;
  video.muted = true;
  const buffer = el('div', 'velmo-watch-buffer');
  const strong = el('strong');
  const small = el('small');
  buffer.append(strong, small);
  const controlsBar = el('div', 'velmo-watch-player-controls');
  const audioGroup = el('div', 'velmo-watch-audio-controls');
  const toggle = button('velmo-watch-audio-toggle', 'Mute stream');
  toggle.title = 'Mute or unmute the selected stream (voice chat is unaffected)';
  const slider = el('input', 'velmo-watch-volume');
  Object.assign(slider, { type: 'range', min: '0', max: '100', step: '5', id: 'velmoStreamVolume', title: 'Adjust only the selected stream audio' });
  slider.setAttribute('aria-label', 'Stream volume');
  const value = el('span', 'velmo-watch-volume-value');
  const status = el('span', 'velmo-watch-audio-status');
  audioGroup.append(toggle, slider, value, status);
  const expand = button('velmo-watch-expand', 'Expand');
  expand.title = 'Expand or fullscreen stream';
  controlsBar.append(audioGroup, expand);
  player.append(video, buffer, controlsBar);

  const gallery = el('div', 'velmo-watch-gallery');
  gallery.setAttribute('role', 'group');
  gallery.setAttribute('aria-label', 'Voice participants and available live streams');
  const toolbarHost = el('div', 'velmo-call-toolbar-host');
  root.append(heading, player, gallery, toolbarHost);

  toggle.addEventListener('click', () => {
    if (sound.volume === 0) sound = { volume: 50, muted: false };
    else sound = { ...sound, muted: !sound.muted };
    saveSound();
    syncAudio();
  });
  slider.addEventListener('input', () => {
    const volume = Number(slider.value);
    sound = { volume, muted: volume === 0 };
    saveSound();
    syncAudio();
  });
  expand.addEventListener('click', () => { toggleExpand(); });
  return { root, heading, title, info, player, video, buffer, strong, small, toggle, slider, value, status, expand, gallery, toolbarHost, styleBlock: null };
}

function playerExpanded() {
  return Boolean(ui) && (document.fullscreenElement === ui.player || ui.player.classList.contains(EXPANDED));
}

function updateExpand() {
  if (!ui) return;
  const on = playerExpanded();
  ui.expand.textContent = on ? 'Exit fullscreen' : 'Expand';
  ui.expand.setAttribute('aria-label', on ? 'Exit fullscreen video' : 'Expand stream to fullscreen');
  ui.expand.setAttribute('aria-pressed', String(on));
}

async function toggleExpand() {
  const { player } = ui;
  if (document.fullscreenElement === player) {
    try { await document.exitFullscreen(); } catch { /* stays */ }
  } else if (player.classList.contains(EXPANDED)) {
    player.classList.remove(EXPANDED);
  } else if (typeof player.requestFullscreen === 'function') {
    try { await player.requestFullscreen(); } catch { player.classList.add(EXPANDED); }
  } else {
    player.classList.add(EXPANDED);
  }
  updateExpand();
}

document.addEventListener('fullscreenchange', updateExpand);
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape' || !ui) return;
  // An expanded player is a layer of its own: it alone closes.
  if (ui.player.classList.contains(EXPANDED)) event.preventDefault();
  ui.player.classList.remove(EXPANDED);
  updateExpand();
});

function play(media) {
  const playing = media.play();
  if (playing && playing.catch) playing.catch(() => {});
}

function syncAudio() {
  const chosen = streams.find((s) => s.key === selected) || null;
  for (const stream of streams) {
    if (!stream.audio) continue;
    const plays = soundPlays(stream, chosen, { deafened, settings: sound });
    stream.audio.muted = !plays;
    stream.audio.volume = sound.volume / 100;
    if (plays) play(stream.audio);
  }
  const enabled = Boolean(chosen && chosen.audio && trackLive(chosen.audioTrack) && !chosen.mine);
  if (!onPage()) return;
  const silent = sound.muted || sound.volume === 0;
  ui.toggle.disabled = !enabled;
  ui.slider.disabled = !enabled;
  ui.toggle.textContent = silent ? 'Unmute stream' : 'Mute stream';
  ui.toggle.setAttribute('aria-pressed', String(silent));
  ui.slider.value = String(sound.volume);
  ui.slider.setAttribute('aria-valuetext', `${sound.volume} percent`);
  ui.value.textContent = `${sound.volume}%`;
  let status = 'No shared audio';
  if (chosen && chosen.mine) status = 'Your stream';
  else if (enabled) status = deafened ? 'Deafened' : 'Stream audio';
  ui.status.textContent = status;
}

function replaceToolbar(callControls) {
  const stage = window.VelmoCallStage;
  if (stage && typeof stage.controls === 'function' && callControls) {
    ui.toolbarHost.replaceChildren(stage.controls({ ...callControls, stage: ui.root }));
  }
}

const personKey = (person) => `member:${person.id}`;

function liveTile(stream, options) {
  const tile = button('velmo-watch-tile is-live');
  tile.dataset.streamKey = stream.key;
  tile.setAttribute('aria-label', `Watch ${stream.name || ''}'s ${stream.label || 'screen share'}`);
  tile.addEventListener('click', () => { if (typeof options.onSelect === 'function') options.onSelect(stream.key); });
  const preview = el('div', 'velmo-watch-preview');
  const source = sourceStream(stream.media, stream.track);
  preview.append(source ? mutedVideo('velmo-watch-thumb-video', source) : avatar('velmo-watch-avatar', stream));
  preview.append(el('span', 'velmo-watch-tile-live', 'LIVE'));
  const caption = el('div', 'velmo-watch-caption');
  const name = el('span', 'velmo-watch-name');
  name.append(bindIdentity(userText('span', 'velmo-watch-name-text', stream.name || ''), stream.id, 'name'));
  if (stream.mine) name.append(' (you)');
  caption.append(name);
  tile.append(preview, caption);
  return tile;
}

function personTile(person) {
  const tile = button('velmo-watch-tile');
  const name = person.name || '';
  tile.dataset.streamKey = personKey(person);
  tile.dataset.voiceKey = voiceKey(person);
  tile.disabled = true;
  tile.setAttribute('aria-label', `${name} is in voice`);
  tile.title = `${name} isn't streaming`;
  const spaces = window.VelmoVoiceSpaces;
  const talking = !person.muted && spaces && typeof spaces.getActivity === 'function' && spaces.getActivity(tile.dataset.voiceKey).talking;
  if (person.muted) tile.classList.add('is-muted');
  if (talking) tile.classList.add('is-speaking');
  const preview = el('div', 'velmo-watch-preview');
  const camera = sourceStream(person.cameraMedia, person.cameraTrack);
  preview.append(camera ? mutedVideo('velmo-watch-thumb-video', camera) : avatar('velmo-watch-avatar', person));
  const caption = el('div', 'velmo-watch-caption');
  let state = person.muted ? 'Muted' : 'In voice';
  if (talking) state = 'Speaking';
  caption.append(el('span', 'velmo-space-state', state), bindIdentity(userText('span', 'velmo-watch-name', name), person.id, 'name'));
  tile.append(preview, caption);
  return tile;
}

function markSelection() {
  for (const tile of ui.gallery.querySelectorAll('.velmo-watch-tile')) {
    const isCurrent = tile.classList.contains('is-live') && tile.dataset.streamKey === selected;
    tile.classList.toggle('selected', isCurrent);
    if (tile.classList.contains('is-live')) tile.setAttribute('aria-pressed', String(isCurrent));
  }
}

function renderStrip(options, people) {
  const entries = [...streams, ...people.map((p) => ({ ...p, key: personKey(p) }))];
  const next = stripFingerprint(entries);
  if (next !== fingerprint) {
    fingerprint = next;
    ui.gallery.replaceChildren(...streams.map((s) => liveTile(s, options)), ...people.map(personTile));
  }
  markSelection();
}

function showInfo(current) {
  const start = typeof current.startedAt === 'number' && current.startedAt > 0 ? current.startedAt : Date.now();
  const clock = el('span', 'velmo-watch-clock', clockText(Date.now() - start));
  clock.dataset.streamStartAt = String(start);
  ui.info.replaceChildren(el('span', 'velmo-watch-live', 'LIVE'), clock);
}

function render(options) {
  const o = options || {};
  const { display } = o;
  if (!display || !Array.isArray(o.streams) || o.streams.length === 0) return;
  if (onPage()) {
    if (ui.root.parentElement !== display) {
      display.append(ui.root);
      if (panel && display !== panel.content) removePanel();
    }
  } else {
    ui = buildRoot();
    display.replaceChildren(ui.root);
    selected = null;
    playerKey = null;
    playerStream = null;
    fingerprint = null;
    updateExpand();
  }
  const current = o.streams.find((s) => s.key === o.selected) || o.streams[0];
  selected = current.key;
  streams = o.streams;
  deafened = Boolean(o.deafen);

  replaceToolbar(o.callControls);
  const spaces = window.VelmoVoiceSpaces;
  if (spaces && typeof spaces.createPicker === 'function') {
    if (!ui.styleBlock) {
      ui.styleBlock = el('div', 'velmo-watch-room-style');
      ui.heading.append(ui.styleBlock);
    }
    ui.styleBlock.replaceChildren(spaces.createPicker());
  }
  ui.title.textContent = current.label || 'Screen share';
  showInfo(current);

  const source = sourceStream(current.media, current.track);
  if (current.key !== playerKey || source !== playerStream) {
    playerKey = current.key;
    playerStream = source;
    ui.video.srcObject = source;
    if (source) play(ui.video);
  }
  ui.strong.textContent = 'Connecting to stream…';
  ui.small.textContent = 'Waiting for incoming video frames';
  ui.buffer.querySelector('.velmo-stream-ended-back')?.remove();
  ui.buffer.hidden = Boolean(source);
  ui.video.hidden = !source;

  syncAudio();
  renderStrip(o, Array.isArray(o.people) ? o.people : []);
}

function muteRemembered() {
  for (const stream of streams) if (stream.audio) stream.audio.muted = true;
}

function renderEnded(options) {
  const o = options || {};
  if (!onPage() || selected === null || !o.display) return false;
  if (ui.root.parentElement !== o.display) o.display.append(ui.root);
  muteRemembered();
  streams = [];
  playerStream = null;
  playerKey = null;
  ui.video.srcObject = null;
  ui.video.hidden = true;
  ui.buffer.hidden = false;
  ui.strong.textContent = 'This stream has ended.';
  ui.small.textContent = "You're still connected to the call.";
  if (!ui.buffer.querySelector('.velmo-stream-ended-back')) {
    const back = button('velmo-stream-ended-back', 'Back to lounge');
    back.addEventListener('click', () => {
      clear();
      if (typeof o.onClose === 'function') o.onClose();
    });
    ui.buffer.append(back);
  }
  ui.info.replaceChildren(document.createTextNode('Stream ended'));
  const ids = new Set((o.people || []).map((p) => String(p.id)));
  for (const tile of [...ui.gallery.querySelectorAll('.velmo-watch-tile')]) {
    if (tile.classList.contains('is-live')) {
      for (const video of tile.querySelectorAll('video')) video.srcObject = null;
      tile.remove();
    } else if (!ids.has(tile.dataset.streamKey.replace(/^member:/, ''))) {
      tile.remove();
    }
  }
  fingerprint = null;
  replaceToolbar(o.callControls);
  return true;
}

function removePanel() {
  if (panel) panel.section.remove();
  panel = null;
}

function detach(onReturn) {
  if (!onPage() || streams.length === 0) return false;
  if (!panel || !panel.section.isConnected) {
    const section = el('section', 'velmo-floating-stream');
    section.setAttribute('aria-label', 'Ongoing Velmo stream');
    const header = el('header', 'velmo-floating-header');
    const actions = el('div', 'velmo-floating-actions');
    const back = button('', 'Return to call');
    back.addEventListener('click', () => { if (typeof onReturn === 'function') onReturn(); });
    const hide = button('', 'Hide video');
    hide.addEventListener('click', () => {
      const collapsed = section.classList.toggle(COLLAPSED);
      hide.textContent = collapsed ? 'Show video' : 'Hide video';
    });
    actions.append(back, hide);
    header.append(el('strong', 'velmo-floating-title', 'Live stream continues'), actions);
    const content = el('div', 'velmo-floating-content');
    section.append(header, content);
    document.body.append(section);
    panel = { section, content };
  }
  panel.content.append(ui.root);
  return true;
}

const isFloating = () => Boolean(panel && panel.section.isConnected);

function refreshFloating(data) {
  if (!isFloating()) return;
  const d = data || {};
  if (!Array.isArray(d.streams) || d.streams.length === 0) { clear(); return; }
  render({ ...d, display: panel.content });
}

function clear() {
  muteRemembered();
  if (ui) {
    ui.player.classList.remove(EXPANDED);
    if (document.fullscreenElement === ui.player) document.exitFullscreen().catch(() => {});
  }
  removePanel();
  ui = null;
  selected = null;
  playerKey = null;
  playerStream = null;
  fingerprint = null;
  streams = [];
}

window.VelmoStreamTheater = {
  render,
  renderEnded,
  hasSelection: () => selected !== null,
  clear,
  syncAudio,
  isSelected: (peerId) => selected !== null && selected === String(peerId),
  detach,
  isFloating,
  refreshFloating,
  getAudioState: () => ({ volume: sound.volume, muted: sound.muted, selected, deafened }),
};

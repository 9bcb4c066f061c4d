// What the call looks like on the page: the voice card in the server sidebar
// with its rooms and rosters, the room view over the conversation column
// (handed to the theater, a scene or the classic layout), and the floating
// tiles panel that keeps video visible while the user is elsewhere.
import { el, userText, setUserText } from '../free-src/dom.js';
import { initials, bindIdentity } from '../call-src/people.js';
import { categoryHeadingShown, memberCountText, roomStart, uniquePeople, initial, elapsedText } from './rules.js';

const module = (name) => window[name] || null;
const has = (target, member) => Boolean(target && typeof target[member] === 'function');

export function createRoomView({ core, session, actions }) {
  const { call } = session;
  let shown = null;
  const parts = {};

  const me = () => core()?.getState?.().me || null;
  const isJoined = () => Boolean(shown && call.room && shown.id === call.room.id);

  // ---- building --------------------------------------------------------

  function build() {
    if (parts.card) return true;
    const card = document.querySelector('.voice-card');
    const nav = document.getElementById('spaceNav');
    if (!card || !nav) return false;
    card.replaceChildren();
    card.id = 'velmoVoiceChannels';
    const head = el('div', 'velmo-voice-sidebar-head');
    const manage = el('button', 'velmo-voice-manage', '+');
    manage.type = 'button';
    manage.title = 'Manage voice channels';
    manage.setAttribute('aria-label', 'Manage voice channels');
    manage.addEventListener('click', () => {
      const servers = module('VelmoServers');
      if (has(servers, 'settings') && call.space) servers.settings(call.space);
    });
    head.append(el('strong', 'velmo-voice-heading', 'VOICE CHANNELS'), manage);
    const list = el('div', 'velmo-voice-room-list');
    card.append(head, list);
    nav.append(card);
    Object.assign(parts, { card, manage, list });

    const workspace = el('section', 'velmo-voice-workspace');
    workspace.id = 'velmoVoiceWorkspace';
    const content = el('div', 'velmo-voice-content');
    const panel = el('section', 'velmo-screen-stage hidden');
    panel.setAttribute('aria-label', 'Velmo screen sharing');
    const stageHead = el('div', 'velmo-stage-head');
    const back = el('button', 'velmo-stage-return', '↗ Return to call');
    back.type = 'button';
    back.addEventListener('click', () => returnToCall(true));
    const minimize = el('button', 'velmo-stage-min', '− Minimize');
    minimize.type = 'button';
    minimize.addEventListener('click', () => panel.classList.toggle('minimized'));
    stageHead.append(el('strong', null, 'Live screens & camera'), back, minimize);
    const tiles = el('div', 'velmo-screen-tiles');
    panel.append(stageHead, tiles);
    workspace.append(content, panel);
    document.querySelector('.main')?.append(workspace);
    Object.assign(parts, { workspace, content, panel, tiles });
    return true;
  }

  // ---- room list -------------------------------------------------------

  function drawList() {
    const { list, manage } = parts;
    if (!list) return;
    list.replaceChildren();
    const space = call.space;
    manage.hidden = !(space && (space.can_manage === true || space.role === 'owner' || space.role === 'admin'));
    if (!space) return;
    if (call.rooms.length === 0) {
      list.append(el('p', 'velmo-voice-hint', 'No voice channels yet.'));
      return;
    }
    let category = null;
    for (const room of call.rooms) {
      if (room.category_name && room.category_name !== category) {
        category = room.category_name;
        if (categoryHeadingShown(category)) list.append(userText('div', 'velmo-voice-category', category));
      }
      list.append(roomButton(room));
      const people = room.participants || [];
      if (people.length > 0) list.append(roster(people));
    }
  }

  function roomButton(room) {
    const joined = call.room?.id === room.id && !call.room.direct;
    const selected = shown?.id === room.id;
    const button = el('button', 'velmo-voice-room');
    button.type = 'button';
    button.classList.toggle('joined', joined);
    button.classList.toggle('selected', selected);
    button.dataset.roomId = room.id;
    button.setAttribute('aria-current', selected ? 'true' : 'false');
    button.setAttribute('aria-label', `Open voice channel ${room.name}`);
    button.addEventListener('click', () => openView(room));
    const count = (room.participants || []).length;
    button.append(el('span', 'velmo-room-icon', '◖'), userText('span', 'velmo-room-label', room.name), el('span', 'velmo-room-count', count ? String(count) : ''));
    const startAt = roomStart(room, joined ? call.room.id : null, call.joinedAt);
    if (startAt !== null) {
      const timer = el('span', 'velmo-room-timer', elapsedText(startAt, Date.now()));
      timer.dataset.startAt = String(startAt);
      timer.title = 'Voice room active duration';
      button.append(timer);
    }
    if ((room.participants || []).some((p) => p.streaming) || (joined && call.screenTrack)) {
      const live = el('span', 'velmo-room-live', 'LIVE');
      live.setAttribute('aria-label', `Someone is streaming in ${room.name}`);
      button.append(live);
    }
    return button;
  }

  function roster(people) {
    const block = el('div', 'velmo-room-members');
    for (const person of people) {
      const row = el('div', 'velmo-room-member');
      row.classList.toggle('is-streaming', Boolean(person.streaming));
      const face = bindIdentity(userText('span', 'velmo-room-member-avatar', initial(person.name)), person.id, 'avatar');
      const text = el('span', 'velmo-room-member-text');
      if (person.streaming) {
        const label = userText('span', 'velmo-room-stream-label', person.streamLabel || 'Screen share');
        label.title = person.streamLabel || 'Screen share';
        text.append(label);
      }
      text.append(bindIdentity(userText('span', 'velmo-room-member-name', person.name || 'Member'), person.id, 'name'));
      row.append(face, text);
      if (person.streaming) {
        const live = el('span', 'velmo-member-live', 'LIVE');
        live.title = `${person.name || 'Member'} is streaming`;
        row.append(live);
      }
      block.append(row);
    }
    return block;
  }

  // ---- records for the surfaces -----------------------------------------

  const remotePeers = () => [...call.peers.values()].filter((p) => !p.userId || p.userId !== me()?.id);

  function people() {
    if (!isJoined()) return uniquePeople(shown?.participants);
    const self = me();
    return [
      { id: self?.id ?? 'self', name: self?.display_name || 'You', me: true, signalKey: 'self', muted: call.mute || call.deafen, cameraTrack: call.cameraTrack },
      ...remotePeers().map((p) => ({
        id: p.userId || p.id, name: p.name, signalKey: p.id, muted: p.muted, screen: p.screenActive,
        cameraMedia: p.cameraActive ? p.camera : null,
      })),
    ];
  }

  function streams() {
    const list = [];
    const self = me();
    if (call.screenTrack) {
      list.push({ key: 'self', id: self?.id, name: self?.display_name || 'You', label: call.streamLabel || 'Screen share', startedAt: call.streamStartedAt, track: call.screenTrack, mine: true });
    }
    for (const p of remotePeers()) {
      if (!p.screenActive) continue;
      list.push({
        key: p.id, peerId: p.id, id: p.userId || p.id, name: p.name, label: p.streamLabel || 'Screen share',
        startedAt: p.streamStartedAt, media: p.video, audio: p.screenAudio, audioTrack: p.screenAudioTrack,
      });
    }
    return list;
  }

  function controls() {
    const joined = isJoined();
    return {
      joined,
      connected: joined && call.connected,
      muted: call.mute || call.deafen,
      deafened: call.deafen,
      camera: Boolean(call.cameraTrack),
      direct: Boolean(shown?.direct),
      sharing: Boolean(call.screenTrack),
      busy: call.busy,
      canConnect: shown?.can_connect !== false,
      onJoin: () => shown && session.join(shown),
      onMute: session.toggleMute,
      onDeafen: session.toggleDeafen,
      onShare: actions.share,
      onCamera: actions.camera,
      onLeave: session.leave,
      onClose: closeView,
      onDiagnostics: actions.diagnostics,
    };
  }

  // ---- the view ----------------------------------------------------------

  function openView(room, { quiet = false } = {}) {
    if (!room || !build()) return;
    shown = room;
    document.getElementById('appView')?.classList.add('velmo-voice-view-active');
    const crumb = document.getElementById('crumbChannel');
    if (crumb) setUserText(crumb, `◖ ${room.name}`);
    drawView();
    drawList();
    drawTiles();
    if (!quiet) document.getElementById('liveSidebar')?.classList.remove('open');
  }

  function closeView() {
    const theater = module('VelmoStreamTheater');
    const floating = has(theater, 'detach') && theater.detach(() => returnToCall(false));
    if (!floating && has(theater, 'clear')) theater.clear();
    const was = shown;
    shown = null;
    document.getElementById('appView')?.classList.remove('velmo-voice-view-active');
    if (was) drawList();
    drawTiles();
  }

  async function returnToCall(always) {
    const room = call.room;
    if (!room) return;
    const api = core();
    if (!room.direct) {
      if (call.callSpaceId && api?.getState?.().space?.id !== call.callSpaceId && typeof api.chooseSpace === 'function') {
        await api.chooseSpace(call.callSpaceId);
      }
      if (call.room) openView(call.room);
      return;
    }
    const group = api?.getState?.().groups?.find((g) => g.id === room.id);
    if (group && typeof api.openDirectRoom === 'function') await api.openDirectRoom(group);
    else if (!always) return;
    if (call.room) openView(call.room);
  }

  function drawView() {
    if (!shown || !parts.content) return;
    const { content } = parts;
    const joined = isJoined();
    const crowd = people();
    const config = controls();
    const theater = module('VelmoStreamTheater');
    const list = joined ? streams() : [];
    if (list.length > 0 && has(theater, 'render')) {
      content.classList.add('is-watching-stream');
      if (!list.some((s) => s.key === call.selectedStream)) call.selectedStream = list[0].key;
      theater.render({
        display: content, people: crowd, streams: list, roomName: shown.name, selected: call.selectedStream, deafen: call.deafen,
        callControls: config,
        onSelect: (key) => { call.selectedStream = key; drawView(); },
      });
      tickClocks();
      return;
    }
    if (joined && has(theater, 'hasSelection') && theater.hasSelection() && !theater.isFloating?.()) {
      content.classList.add('is-watching-stream');
      if (theater.renderEnded({ display: content, people: crowd, roomName: shown.name, callControls: config, onClose: drawView })) return;
    }
    content.classList.remove('is-watching-stream');
    if (has(theater, 'clear')) theater.clear();
    const scenes = module('VelmoVoiceSpaces');
    if (has(scenes, 'render') && has(scenes, 'getTheme') && scenes.getTheme() !== 'classic') {
      scenes.render({
        ...config, display: content, roomName: shown.name, roomId: shown.id,
        people: crowd.map((p) => ({ ...p, signalKey: p.signalKey ?? signalKeyOf(p.id) })),
      });
      return;
    }
    drawClassic(content, joined, crowd);
  }

  function signalKeyOf(id) {
    for (const p of call.peers.values()) if (p.userId === id || p.id === id) return p.id;
    return id;
  }

  function drawClassic(content, joined, crowd) {
    content.replaceChildren();
    const scenes = module('VelmoVoiceSpaces');
    if (has(scenes, 'createPicker')) {
      const bar = el('div', 'velmo-voice-style-bar');
      bar.append(scenes.createPicker());
      content.append(bar);
    }
    const hero = el('header', 'velmo-voice-hero');
    let line;
    if (joined) line = call.connected ? "You're connected. Talk, share a screen, or hang out." : 'Connecting to this voice channel…';
    else line = crowd.length > 0 ? memberCountText(crowd.length) : "Nobody is in voice yet. Join when you're ready.";
    hero.append(el('div', 'velmo-voice-eyebrow', 'VOICE CHANNEL'), userText('h1', null, shown.name), el('p', null, line));
    const grid = el('div', 'velmo-voice-participant-grid');
    if (crowd.length === 0) {
      const empty = el('div', 'velmo-voice-empty');
      empty.append(el('div', 'velmo-empty-voice-icon', '◖'), el('strong', null, 'A place to hang out'), el('p', null, 'Join voice to start a conversation. Other members can join you here.'));
      grid.append(empty);
    } else {
      for (const person of crowd) grid.append(tile(person, joined));
    }
    content.append(hero, grid, actionRow(joined));
  }

  function tile(person, joined) {
    const card = el('article', 'velmo-voice-member-tile');
    card.dataset.voiceKey = person.signalKey ?? signalKeyOf(person.id);
    const face = bindIdentity(userText('div', 'velmo-voice-tile-avatar', initials(person.name)), person.id, 'avatar');
    const name = el('strong');
    name.append(bindIdentity(userText('span', null, person.name || 'Member'), person.id, 'name'));
    if (person.me) name.append(' (you)');
    let subtitle = 'In voice';
    if (joined) {
      if (person.muted) subtitle = 'Microphone muted';
      else if (person.screen) subtitle = 'Sharing screen';
      else if (person.me) subtitle = 'Connected';
    }
    card.append(face, name, el('span', 'velmo-voice-member-subtitle', subtitle));
    return card;
  }

  function actionRow(joined) {
    const row = el('div', 'velmo-voice-stage-actions');
    const action = (text, run, extra) => {
      const button = el('button', `velmo-stage-action${extra ? ` ${extra}` : ''}`, text);
      button.type = 'button';
      button.addEventListener('click', run);
      row.append(button);
      return button;
    };
    if (joined) {
      action(call.mute ? 'Unmute' : 'Mute microphone', session.toggleMute);
      action(call.screenTrack ? 'Stop sharing' : 'Share screen', actions.share);
      action('Disconnect', session.leave, 'danger');
      return row;
    }
    const allowed = shown.can_connect !== false;
    const join = action('Join voice', () => session.join(shown), 'primary');
    join.disabled = !allowed || call.busy;
    join.title = allowed ? 'Connect to voice' : 'Your server role cannot connect to this channel';
    if (!allowed) row.append(el('p', 'velmo-voice-hint', "Your role can't connect to this channel."));
    return row;
  }

  // ---- floating tiles ----------------------------------------------------

  function drawTiles() {
    const { panel, tiles, workspace } = parts;
    if (!panel) return;
    const theater = module('VelmoStreamTheater');
    const floating = has(theater, 'isFloating') && theater.isFloating();
    const embedded = isJoined() || floating;
    const home = embedded ? workspace : document.body;
    if (panel.parentElement !== home) home.append(panel);
    tiles.replaceChildren();
    if (floating && has(theater, 'refreshFloating')) {
      const list = streams();
      if (!list.some((s) => s.key === call.selectedStream)) call.selectedStream = list[0]?.key ?? null;
      const self = me();
      theater.refreshFloating({
        people: [{ id: self?.id, name: self?.display_name || 'You', me: true }, ...remotePeers().map((p) => ({ id: p.userId || p.id, name: p.name, screen: p.screenActive }))],
        streams: list, selected: call.selectedStream, deafen: call.deafen,
        onSelect: (key) => { call.selectedStream = key; drawTiles(); },
      });
    }
    if (embedded) {
      for (const p of call.peers.values()) {
        p.video?.pause?.();
        p.camera?.pause?.();
      }
      panel.classList.add('hidden');
      return;
    }
    const add = (caption, media) => {
      const card = el('div', 'velmo-screen-tile');
      card.append(caption, media);
      tiles.append(card);
    };
    const preview = (track) => {
      const video = el('video');
      video.muted = true;
      video.autoplay = true;
      video.playsInline = true;
      video.srcObject = new MediaStream([track]);
      return video;
    };
    if (call.cameraTrack) add(el('strong', null, 'Your camera'), preview(call.cameraTrack));
    if (call.screenTrack) add(el('strong', null, `Your screen · ${call.quality}`), preview(call.screenTrack));
    for (const p of call.peers.values()) {
      const caption = (suffix) => {
        const strong = el('strong');
        strong.append(userText('span', null, p.name), suffix);
        return strong;
      };
      if (p.cameraActive) add(caption(' · camera'), p.camera || el('p', null, 'Connecting camera…'));
      if (p.screenActive) add(caption(' is sharing'), p.video || el('p', null, 'Waiting for video frames…'));
    }
    for (const video of tiles.querySelectorAll('video')) {
      const playing = video.play();
      if (playing && playing.catch) playing.catch(() => {});
    }
    panel.classList.toggle('hidden', tiles.childElementCount === 0);
  }

  // ---- clocks ------------------------------------------------------------

  function tickClocks() {
    const now = Date.now();
    for (const node of parts.list?.querySelectorAll('[data-start-at]') || []) node.textContent = elapsedText(Number(node.dataset.startAt), now);
    for (const node of parts.workspace?.querySelectorAll('[data-stream-start-at]') || []) node.textContent = elapsedText(Number(node.dataset.streamStartAt), now);
  }

  return {
    build, drawList, drawView, drawTiles, openView, closeView, returnToCall, tickClocks,
    shownRoom: () => shown,
    workspace: () => parts.workspace,
  };
}

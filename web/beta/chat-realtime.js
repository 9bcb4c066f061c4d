// Live chat socket: one authenticated WebSocket to the backend for the open
// text channel or group conversation while the page is visible. It reloads
// the messages when the backend says the conversation changed, shows who is
// typing above the composer and announces the user's own typing. Publishes
// window.VelmoLive.
//
// The file is a plain deferred page script. Its page-free logic (waits,
// reload pacing, typing texts, the socket controller itself) is also handed to
// node:test: when there is no `window`, nothing is published and the parts are
// put on `module.exports` instead.
(function (testExports) {
  'use strict';

  const FIRST_RETRY_MS = 800;
  const RETRY_FACTOR = 1.8;
  const MAX_RETRY_MS = 12000;
  // A burst of change notices becomes one reload; reloads start this far apart.
  const MIN_RELOAD_WAIT_MS = 70;
  const RELOAD_SPACING_MS = 160;
  const TYPING_REPEAT_MS = 2200;
  const TYPING_IDLE_MS = 2800;
  const REMOTE_TYPING_MS = 4000;
  const TYPING_SWEEP_MS = 700;
  const TYPING_NAME_LIMIT = 48;
  const SHOWN_TYPERS = 3;
  const SOCKET_OPEN = 1; // WebSocket.OPEN
  const CLOSE_NORMAL = 1000;
  const CLOSE_REASON = 'Conversation changed';
  const TYPING_LINE_ID = 'velmoTypingIndicator';

  // "channel:<id>" or "group:<id>"; null for anything that is not a
  // conversation, so that two records of one conversation compare equal.
  function conversationKey(record) {
    if (!record || (record.type !== 'channel' && record.type !== 'group')) return null;
    if (record.id === undefined || record.id === null || record.id === '') return null;
    return `${record.type}:${record.id}`;
  }

  function nextRetryMs(retryMs) {
    return Math.min(retryMs * RETRY_FACTOR, MAX_RETRY_MS);
  }

  function reloadWaitMs(msSinceLastStart) {
    return Math.max(MIN_RELOAD_WAIT_MS, RELOAD_SPACING_MS - msSinceLastStart);
  }

  // The socket lives on the backend's host under the secure scheme, whatever
  // scheme the base address was written with.
  function socketAddress(backendUrl, ticket) {
    const base = new URL(backendUrl);
    const prefix = base.pathname.replace(/\/+$/, '');
    return `wss://${base.host}${prefix}/v1/live?ticket=${encodeURIComponent(ticket)}`;
  }

  // A frame is a JSON object with a text `type`; anything else is ignored.
  function parseFrame(data) {
    if (typeof data !== 'string') return null;
    try {
      const frame = JSON.parse(data);
      return frame !== null && typeof frame === 'object' && typeof frame.type === 'string' ? frame : null;
    } catch {
      return null;
    }
  }

  // Cut by code points, so that a long name never ends in half an emoji.
  function typingName(name) {
    return typeof name === 'string' ? Array.from(name).slice(0, TYPING_NAME_LIMIT).join('') : 'Someone';
  }

  // The typing line in pieces: the names sit at the odd places, between the
  // page's own words, so that each can be drawn as user text of its own.
  function typingParts(names) {
    const [first, second] = names.map((name) => name || 'Someone');
    if (names.length === 0) return [];
    if (names.length === 1) return ['', first, ' is typing…'];
    if (names.length === 2) return ['', first, ' and ', second, ' are typing…'];
    return ['', first, ' and ', second, ' and others are typing…'];
  }

  const typingText = (names) => typingParts(names).join('');

  // Names of the members whose typing has not expired, in the order they
  // started, at most three (the line names two and counts the rest).
  function activeTypers(remote, now) {
    const names = [];
    for (const entry of remote.values()) {
      if (entry.until > now) names.push(entry.name);
      if (names.length === SHOWN_TYPERS) break;
    }
    return names;
  }

  // Removes expired entries; true when any went.
  function dropExpiredTypers(remote, now) {
    let removed = false;
    for (const [userId, entry] of remote) {
      if (entry.until <= now) {
        remote.delete(userId);
        removed = true;
      }
    }
    return removed;
  }

  // The socket controller. `env` supplies everything outside it:
  //   api()            the core object (looked up at each use)
  //   backendUrl()     the backend's base address, or nothing while unknown
  //   openSocket(url)  a new WebSocket
  //   setTimeout, clearTimeout, setInterval, clearInterval, now
  //   isHidden()       whether the page is hidden
  //   composerText()   what the composer holds
  //   showTyping(names) draw the typing line (an empty list hides it)
  //   warn(...)        console warning
  function createLiveChat(env) {
    let socket = null;
    let room = null;
    let gen = 0;
    let retry = null;
    let retryMs = FIRST_RETRY_MS;
    let refreshTimer = null;
    let refreshActive = false;
    let trailingRefresh = false;
    let lastRefresh = 0;
    let selfTyping = false;
    let lastTyping = 0;
    let typingTimeout = null;
    const remote = new Map();
    let expiryTimer = null;

    const core = () => env.api();
    const ownId = () => core()?.getState?.().me?.id ?? null;
    // The core clears `me` when a session ends, also through a 401 that runs
    // no logout hook; asking for tickets then would only repeat that 401.
    const signedIn = () => ownId() !== null;
    const isCurrent = (version, candidate) => version === gen && candidate === socket;

    function send(frame) {
      if (!socket || socket.readyState !== SOCKET_OPEN) return false;
      try {
        socket.send(JSON.stringify(frame));
        return true;
      } catch {
        return false;
      }
    }

    function drawTyping() {
      env.showTyping(activeTypers(remote, env.now()));
    }

    function clearTypers() {
      remote.clear();
      stopSweep();
      drawTyping();
    }

    // The sweep only has work while someone is shown typing, so an idle
    // conversation runs no timer.
    function sweepWhileTyping() {
      if (remote.size === 0) stopSweep();
      else if (expiryTimer === null) {
        expiryTimer = env.setInterval(() => {
          if (dropExpiredTypers(remote, env.now())) drawTyping();
          sweepWhileTyping();
        }, TYPING_SWEEP_MS);
      }
    }

    function stopSweep() {
      if (expiryTimer === null) return;
      env.clearInterval(expiryTimer);
      expiryTimer = null;
    }

    function stopTyping() {
      if (typingTimeout !== null) env.clearTimeout(typingTimeout);
      typingTimeout = null;
      if (!selfTyping) return;
      send({ type: 'typing', active: false });
      selfTyping = false;
    }

    function typingInput() {
      if (!room || env.isHidden() || env.composerText().trim() === '') {
        stopTyping();
        return;
      }
      const now = env.now();
      if ((!selfTyping || now - lastTyping > TYPING_REPEAT_MS) && send({ type: 'typing', active: true })) {
        selfTyping = true;
        lastTyping = now;
      }
      if (typingTimeout !== null) env.clearTimeout(typingTimeout);
      typingTimeout = env.setTimeout(stopTyping, TYPING_IDLE_MS);
    }

    function detach() {
      gen += 1;
      if (retry !== null) env.clearTimeout(retry);
      retry = null;
      if (refreshTimer !== null) env.clearTimeout(refreshTimer);
      refreshTimer = null;
      trailingRefresh = false;
      stopTyping();
      clearTypers();
      if (!socket) return;
      const old = socket;
      socket = null;
      old.onopen = old.onmessage = old.onclose = old.onerror = null;
      old.close(CLOSE_NORMAL, CLOSE_REASON);
    }

    function reloadNow() {
      if (!room) return;
      if (refreshActive) {
        trailingRefresh = true;
        return;
      }
      lastRefresh = env.now();
      refreshActive = true;
      Promise.resolve()
        .then(() => core().loadMessages(false))
        .catch((error) => {
          if (room) env.warn('Velmo real-time refresh failed:', error?.message ?? String(error));
        })
        .finally(() => {
          refreshActive = false;
          if (!trailingRefresh) return;
          trailingRefresh = false;
          scheduleReload();
        });
    }

    function scheduleReload() {
      if (refreshTimer !== null || !room) return;
      refreshTimer = env.setTimeout(() => {
        refreshTimer = null;
        reloadNow();
      }, reloadWaitMs(env.now() - lastRefresh));
    }

    function reconnect(version) {
      if (version !== gen || !room || retry !== null || env.isHidden()) return;
      retry = env.setTimeout(() => {
        retry = null;
        connect(version);
      }, Math.min(retryMs, MAX_RETRY_MS));
      retryMs = nextRetryMs(retryMs);
    }

    function onTyping(frame) {
      if (typeof frame.userId !== 'string' || frame.userId === ownId()) return;
      if (frame.active === false) remote.delete(frame.userId);
      else if (frame.active === true) remote.set(frame.userId, { name: typingName(frame.name), until: env.now() + REMOTE_TYPING_MS });
      else return;
      sweepWhileTyping();
      drawTyping();
    }

    function onFrame(frame) {
      if (!frame) return;
      if (frame.type === 'chat-changed') scheduleReload();
      else if (frame.type === 'access-revoked') {
        follow(null);
        // The core's forced read answers 403 or 404 and closes the conversation.
        Promise.resolve()
          .then(() => core().refreshMessages())
          .catch(() => {});
      } else if (frame.type === 'typing') onTyping(frame);
    }

    function watch(candidate, version) {
      candidate.onopen = () => {
        if (!isCurrent(version, candidate)) return;
        retryMs = FIRST_RETRY_MS;
        reloadNow();
        typingInput();
      };
      candidate.onmessage = (event) => {
        if (isCurrent(version, candidate)) onFrame(parseFrame(event.data));
      };
      candidate.onclose = () => {
        if (!isCurrent(version, candidate)) return;
        socket = null;
        selfTyping = false;
        clearTypers();
        reconnect(version);
      };
      candidate.onerror = () => {
        if (isCurrent(version, candidate)) candidate.close();
      };
    }

    async function connect(version) {
      if (!room || version !== gen || env.isHidden() || !signedIn()) return;
      const asked = room;
      const askedKey = conversationKey(asked);
      try {
        const backendUrl = env.backendUrl();
        if (!backendUrl) throw new Error('The backend address is not known yet');
        const answer = await core().request('/v1/live/ticket', 'POST', { kind: asked.type, id: asked.id, mode: 'chat' });
        if (version !== gen || conversationKey(room) !== askedKey) return;
        if (typeof answer?.ticket !== 'string' || answer.ticket === '') throw new Error('The live ticket is missing');
        socket = env.openSocket(socketAddress(backendUrl, answer.ticket));
      } catch {
        // Refused tickets and unreachable backends are retried quietly.
        reconnect(version);
        return;
      }
      watch(socket, version);
    }

    function follow(next) {
      const key = conversationKey(next);
      if (key === conversationKey(room)) return;
      detach();
      room = key ? { type: next.type, id: next.id } : null;
      retryMs = FIRST_RETRY_MS;
      if (!room) return;
      connect(gen);
    }

    const followOpenConversation = () => follow(core()?.getState?.().room ?? null);

    return {
      onLogin: followOpenConversation,
      onLogout: () => follow(null),
      onTextRoom: (next) => follow(next ?? null),
      onNavigation: followOpenConversation,
      onSpace: followOpenConversation,
      stopTyping,
      connected: () => socket !== null && socket.readyState === SOCKET_OPEN,
      typingInput,
      pageHidden: detach,
      pageVisible() {
        if (!room) return;
        retryMs = FIRST_RETRY_MS;
        connect(gen);
        reloadNow();
      },
    };
  }

  if (testExports) {
    Object.assign(testExports, {
      conversationKey,
      nextRetryMs,
      reloadWaitMs,
      socketAddress,
      parseFrame,
      typingName,
      typingParts,
      typingText,
      createLiveChat,
    });
    return;
  }

  const api = () => window.VelmoConnected;
  // The page's text rule for user text (ui-base.css).
  const USER_TEXT_CLASS = 'velmo-user-text';

  // The line above the composer; made again if something removed it.
  function typingLine() {
    const existing = document.getElementById(TYPING_LINE_ID);
    if (existing) return existing;
    const form = document.getElementById('sendForm');
    if (!form || !form.parentNode) return null;
    const line = document.createElement('div');
    line.id = TYPING_LINE_ID;
    line.className = 'velmo-typing-indicator';
    line.setAttribute('role', 'status');
    line.setAttribute('aria-live', 'off');
    line.hidden = true;
    form.parentNode.insertBefore(line, form);
    return line;
  }

  // The bubble is kept between draws so that its dots keep their rhythm.
  function showTyping(names) {
    const line = typingLine();
    if (!line) return;
    const parts = typingParts(names);
    line.hidden = parts.length === 0;
    if (parts.length === 0) {
      line.replaceChildren();
      return;
    }
    let label = line.querySelector('.velmo-typing-label');
    if (!label) {
      const bubble = document.createElement('span');
      bubble.className = 'velmo-typing-bubble';
      bubble.setAttribute('aria-hidden', 'true');
      bubble.append(document.createElement('i'), document.createElement('i'), document.createElement('i'));
      label = document.createElement('span');
      label.className = `velmo-typing-label ${USER_TEXT_CLASS}`;
      line.replaceChildren(bubble, label);
    }
    // Each name is user text of its own, so its direction ends where it ends.
    label.replaceChildren(
      ...parts.map((part, at) => {
        if (at % 2 === 0) return part;
        const name = document.createElement('span');
        name.className = USER_TEXT_CLASS;
        name.textContent = part;
        return name;
      }),
    );
  }

  const live = createLiveChat({
    api,
    backendUrl: () => api()?.backendUrl,
    openSocket: (url) => new WebSocket(url),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (id) => window.clearTimeout(id),
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    clearInterval: (id) => window.clearInterval(id),
    now: () => Date.now(),
    isHidden: () => document.visibilityState === 'hidden',
    composerText: () => document.getElementById('messageBody')?.value ?? '',
    showTyping,
    warn: (...args) => console.warn(...args),
  });

  typingLine();
  const isTarget = (event, id) => event.target instanceof Element && event.target.id === id;
  document.addEventListener('input', (event) => isTarget(event, 'messageBody') && live.typingInput());
  document.addEventListener('blur', (event) => isTarget(event, 'messageBody') && live.stopTyping(), true);
  // Capture phase: the signal ends before the composer's own submit handler runs.
  document.addEventListener('submit', (event) => isTarget(event, 'sendForm') && live.stopTyping(), true);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') live.pageHidden();
    else live.pageVisible();
  });
  window.addEventListener('pagehide', live.pageHidden);
  // Every way a session ends (sign-out, a revoked token) stops the socket, so
  // that no ticket is asked for while nobody is signed in.
  document.addEventListener('velmo:session', (event) => {
    if (event.detail?.signedIn === false) live.onLogout();
  });

  window.VelmoLive = {
    onLogin: live.onLogin,
    onLogout: live.onLogout,
    onTextRoom: live.onTextRoom,
    onNavigation: live.onNavigation,
    onSpace: live.onSpace,
    stopTyping: live.stopTyping,
    connected: live.connected,
    // The call engine opens its voice sockets the same way.
    socketAddress,
    parseFrame,
  };
})(typeof window === 'undefined' ? module.exports : null);

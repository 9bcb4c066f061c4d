// The 12-second sync: re-reads the open conversation and the navigation while
// someone is signed in and the page is visible. Both stamps are taken when a
// re-read finishes, so with the tick equal to the navigation threshold the
// navigation is re-read on every second tick, and with the live socket open
// the messages on the first tick after 60 s have passed.
// Everything it touches comes in through `deps`, so node:test drives it with
// a fake clock.

export const SYNC_INTERVAL_MS = 12_000;
export const MESSAGE_RECONCILE_MS = 60_000;
export const NAVIGATION_RECONCILE_MS = 12_000;

export function createSync(deps) {
  const {
    now = () => Date.now(),
    setTimer = (fn, ms) => setInterval(fn, ms),
    clearTimer = (id) => clearInterval(id),
    isSignedIn,
    isHidden,
    conversationOpen,
    liveConnected,
    reloadMessages,
    reloadNavigation,
    warn = (...args) => console.warn(...args),
  } = deps;

  let timer = null;
  let running = false;
  // Kept across sign-out and sign-in; only a finished re-read moves them.
  let lastMessageReconcile = 0;
  let lastNavigationTick = 0;

  async function tick() {
    if (!isSignedIn() || isHidden() || running) return;
    running = true;
    try {
      if (conversationOpen() && (!liveConnected() || now() - lastMessageReconcile > MESSAGE_RECONCILE_MS)) {
        await reloadMessages();
        lastMessageReconcile = now();
      }
      if (now() - lastNavigationTick > NAVIGATION_RECONCILE_MS) {
        await reloadNavigation();
        lastNavigationTick = now();
      }
    } catch (error) {
      if (isSignedIn()) warn('Velmo sync:', error);
    } finally {
      running = false;
    }
  }

  function stop() {
    if (timer !== null) clearTimer(timer);
    timer = null;
  }

  function start() {
    stop();
    timer = setTimer(tick, SYNC_INTERVAL_MS);
  }

  return { start, stop, tick };
}

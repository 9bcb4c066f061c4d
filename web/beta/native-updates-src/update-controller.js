// The update controller: when to check, the background download with progress,
// the ready panel and the restart that installs, held while a call is active.
// Everything it touches of the page comes in through `page`, so tests can stand in.
import {
  CHECK_TIMEOUT_MS,
  DOWNLOAD_TIMEOUT_MS,
  FIRST_CHECK_DELAY_MS,
  TICK_MS,
  applyDownloadEvent,
  callIsActive,
  createStatus,
  errorText,
  waitingForInterval,
} from './update-rules.js';
import { INSTALL_FAILED_MESSAGE, describeView } from './update-view-model.js';
import { buildUpdatePanel } from './update-panel.js';

const UNSENT_MESSAGE_QUESTION = 'You have an unsent message. Restarting will discard it. Restart and update anyway?';

// `page`: { window, document, client } where `client` is the updater client.
export function createUpdateController({ window: win, document: doc, client }) {
  const status = createStatus();
  let checking = false; // a check or download is under way
  let installing = false; // an install has been started
  let pending = null; // the update handle, from the check until the install
  let panel = null;

  function isBusy() {
    const voice = win.VelmoVoice && typeof win.VelmoVoice.getStatus === 'function' ? win.VelmoVoice.getStatus() : null;
    const calls = win.VelmoDirectCalls;
    const call = calls && typeof calls.getCurrent === 'function' ? calls.getCurrent() : null;
    return callIsActive(voice, call, Date.now());
  }

  function render() {
    if (!panel) panel = buildUpdatePanel(doc, { onPill: expand, onRestart: () => installUpdate(), onLater: later });
    if (!panel) return;
    panel.apply(describeView(status, { callActive: isBusy(), installStarted: installing }));
  }

  function expand() {
    status.deferred = false;
    render();
  }

  function later() {
    status.deferred = true;
    render();
  }

  function dropPending() {
    if (!pending) return;
    pending.close().catch(() => {});
    pending = null;
  }

  async function checkForUpdates({ force = false } = {}) {
    if (checking || installing || pending || win.navigator.onLine === false) return;
    if (!force && waitingForInterval(status, Date.now())) return;
    checking = true;
    status.state = 'checking';
    status.error = null;
    try {
      const update = await client.check({ timeout: CHECK_TIMEOUT_MS });
      status.lastChecked = new Date().toISOString();
      if (!update) {
        status.state = 'up-to-date';
        render();
        return;
      }
      pending = update;
      status.availableVersion = update.version;
      status.state = 'downloading';
      status.progress = 0;
      status.downloadedBytes = 0;
      status.totalBytes = null;
      render();
      await update.download(
        (event) => {
          applyDownloadEvent(status, event);
          render();
        },
        { timeout: DOWNLOAD_TIMEOUT_MS },
      );
      status.state = 'ready';
      status.progress = 100;
      status.deferred = false; // a "Later" chosen during the download is forgotten
      render();
    } catch (error) {
      status.error = errorText(error);
      status.state = 'error';
      dropPending();
      win.console.warn('Velmo update check/download unavailable:', status.error);
      render();
    } finally {
      checking = false;
    }
  }

  async function installUpdate() {
    if (!pending || installing || status.state !== 'ready') return false;
    if (isBusy()) {
      render();
      return false;
    }
    const composer = doc.getElementById('messageBody');
    if (composer && String(composer.value || '').trim() && !win.confirm(UNSENT_MESSAGE_QUESTION)) return false;
    installing = true;
    status.state = 'installing';
    status.deferred = false;
    render();
    try {
      await pending.install({ restartAfterInstall: true });
      return true;
    } catch (error) {
      installing = false;
      status.state = 'ready';
      status.error = errorText(error);
      win.console.warn('Velmo update installation failed:', status.error);
      render();
      if (panel) panel.setMessage(INSTALL_FAILED_MESSAGE);
      return false;
    }
  }

  // Registers the triggers; the first check waits until the document is parsed.
  function start() {
    const checkUnlessPending = () => {
      if (!pending) checkForUpdates();
    };
    const whenParsed = () => {
      render();
      win.setTimeout(() => checkForUpdates(), FIRST_CHECK_DELAY_MS);
    };
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', whenParsed, { once: true });
    else whenParsed();

    win.setInterval(() => {
      checkUnlessPending();
      if (status.state === 'ready' || status.state === 'downloading') render();
    }, TICK_MS);
    win.addEventListener('online', checkUnlessPending);
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'visible') checkUnlessPending();
    });
    win.addEventListener('focus', checkUnlessPending);
  }

  return {
    api: { status, checkForUpdates, installUpdate, isBusy, expand },
    start,
  };
}

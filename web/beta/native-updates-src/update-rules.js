// The update controller's rules that need no page: its constants, the status
// record, error texts, download progress and when a restart must wait for a call.

export const UPDATE_INTERVAL_MS = 6 * 60 * 60 * 1000;
export const FIRST_CHECK_DELAY_MS = 3500;
export const TICK_MS = 60_000;
export const CHECK_TIMEOUT_MS = 15_000;
export const DOWNLOAD_TIMEOUT_MS = 60_000;
export const ERROR_LIMIT = 240;
export const HIGHEST_PROGRESS_BEFORE_FINISHED = 99;

export function createStatus() {
  return {
    state: 'idle',
    lastChecked: null,
    availableVersion: null,
    error: null,
    progress: 0,
    downloadedBytes: 0,
    totalBytes: null,
    deferred: false,
  };
}

// The first 240 UTF-16 code units of the error's message, or of the error itself.
export function errorText(error) {
  const message = error && typeof error === 'object' && 'message' in error ? error.message : error;
  return String(message).slice(0, ERROR_LIMIT);
}

// Whether the six-hour wait since the last answered check still holds.
export function waitingForInterval(status, nowMs) {
  if (!status.lastChecked) return false;
  return nowMs - Date.parse(status.lastChecked) < UPDATE_INTERVAL_MS;
}

// Applies one download event to the status. Progress stays below 100 until
// "Finished": the file still has to be verified.
export function applyDownloadEvent(status, event) {
  const data = (event && event.data) || {};
  switch (event && event.event) {
    case 'Started': {
      const length = data.contentLength;
      status.totalBytes = Number.isFinite(length) && length > 0 ? length : null;
      break;
    }
    case 'Progress':
      status.downloadedBytes += Number.isFinite(data.chunkLength) ? data.chunkLength : 0;
      break;
    case 'Finished':
      status.progress = 100;
      return;
    default:
      return;
  }
  if (status.totalBytes) {
    const percent = Math.floor((status.downloadedBytes / status.totalBytes) * 100);
    status.progress = Math.min(HIGHEST_PROGRESS_BEFORE_FINISHED, percent);
  }
}

// A restart must wait while the user is in a voice room, shares a screen, or has a
// ringing or accepted direct call that has not expired.
export function callIsActive(voiceStatus, directCall, nowMs) {
  const voice = voiceStatus || {};
  if (voice.room || voice.sharing) return true;
  if (!directCall || (directCall.status !== 'ringing' && directCall.status !== 'accepted')) return false;
  return !directCall.expires_at || directCall.expires_at * 1000 > nowMs;
}

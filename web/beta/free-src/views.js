// The view switch (loading → sign-in or app) and the sign-in view's status line.
import { $, setUserText } from './dom.js';

// The first switch ends start-up: it and the frame that shows it are marked in the page's
// user timing line, where a profiler or the start-up benchmark reads them.
let started = false;
function markStartupDone() {
  started = true;
  performance.mark('velmo-first-view');
  requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('velmo-first-view-painted')));
}

export function showView(name) {
  if (!started) markStartupDone();
  $('#loading')?.classList.add('hidden');
  $('#authView')?.classList.toggle('hidden', name !== 'auth');
  $('#appView')?.classList.toggle('hidden', name !== 'app');
}

export function feedback(text, isError = false) {
  const line = $('#authFeedback');
  if (!line) return;
  const message = text ? String(text) : '';
  setUserText(line, message);
  line.dataset.state = isError ? 'error' : message ? 'progress' : '';
  line.style.color = isError ? 'var(--auth-error, #ffb5a9)' : 'var(--auth-sub, var(--muted))';
  if (isError && message) line.scrollIntoView({ block: 'nearest', behavior: 'instant' });
}

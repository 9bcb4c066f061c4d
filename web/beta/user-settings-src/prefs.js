// The account's synced preferences: loaded at sign-in, applied to the page,
// and saved one change at a time, in order, with the backend's answer
// winning over what a control showed.
import { api, me, toast, readStored, writeStored } from './core.js';
import { DEFAULT_PREFERENCES, STORAGE, fontScaleValue, seedPreferences, timeOptions as timeFormat } from './rules.js';

let prefs = { ...DEFAULT_PREFERENCES };
let loadUser = null;
let queue = Promise.resolve();

export const current = () => prefs;
export const timeOptions = () => timeFormat(prefs);
// Whether the record in hand is the signed-in user's.
export const loadedForSignedIn = () => loadUser !== null && loadUser === me()?.id;

export function apply() {
  const body = document.body;
  body.dataset.theme = prefs.theme;
  writeStored(STORAGE.theme, prefs.theme);
  body.style.setProperty('--velmo-font-scale', fontScaleValue(prefs.fontScale));
  body.dataset.reduceMotion = String(Boolean(prefs.reducedMotion));
  body.dataset.highContrast = String(Boolean(prefs.highContrast));
  body.dataset.compactMessages = String(Boolean(prefs.compactMessages));
  const features = window.VelmoFeatures;
  if (features && typeof features.applyPreferences === 'function') features.applyPreferences(prefs);
  writeStored(STORAGE.preferences, JSON.stringify(prefs));
  api()?.renderFeed();
}

// The login step can run twice (the core's hook and this script's own load
// when a user is already signed in): a load already running for the same
// user is shared, so a new account's record is seeded once.
let loading = null;

export function load() {
  const userId = me()?.id;
  if (!userId) return Promise.resolve();
  if (loading?.userId === userId) return loading.promise;
  const promise = fetchAndApply(userId).finally(() => {
    if (loading?.promise === promise) loading = null;
  });
  loading = { userId, promise };
  return promise;
}

async function fetchAndApply(userId) {
  let answer = await api().request('/v1/preferences');
  // Another account may have signed in while the load was slow; this
  // browser's seed must never reach its record.
  if (me()?.id !== userId) return;
  if (answer.saved === false) answer = await api().request('/v1/preferences', 'PATCH', seedPreferences(readStored));
  if (me()?.id !== userId) return;
  prefs = { ...DEFAULT_PREFERENCES, ...answer.preferences };
  loadUser = userId;
  apply();
}

export const ACCOUNT_CHANGED = 'Account changed. Reopen settings.';

// Saves `patch` after every earlier save has settled; resolves with the new
// record, or rejects (after a toast) leaving `prefs` and the page as they were.
export function save(patch) {
  const userId = me()?.id;
  const run = async () => {
    if (!userId || me()?.id !== userId) throw new Error(ACCOUNT_CHANGED);
    const answer = await api().request('/v1/preferences', 'PATCH', patch);
    if (me()?.id !== userId) return prefs;
    prefs = { ...DEFAULT_PREFERENCES, ...answer.preferences };
    loadUser = userId;
    apply();
    toast('Setting saved');
    return prefs;
  };
  const result = queue.then(run, run);
  queue = result.catch(() => {});
  return result.catch((error) => {
    toast(error?.message || 'Request failed');
    if (error && typeof error === 'object') error.toasted = true;
    throw error;
  });
}

// Sign-out: forget whose record this was; the page keeps its look.
export function reset() {
  prefs = { ...DEFAULT_PREFERENCES };
  loadUser = null;
}

// The core's signed-in state, shared by the core's modules and handed out to
// other scripts through getState().

export const state = {
  token: null,
  me: null,
  spaces: [],
  groups: [],
  channels: [],
  space: null,
  room: null,
  feed: [],
};

// A new record on every call, holding the live values: callers that change a
// list inside it change the core's state.
export function getState() {
  const { token, me, space, room, spaces, groups, channels, feed } = state;
  return { token, me, space, room, spaces, groups, channels, feed };
}

// Event `velmo:session`, dispatched on `document` whenever the signed-in user
// appears or disappears (`detail.signedIn` true or false). Modules that keep
// sockets or timers listen for `signedIn: false` and stop at once, whichever
// way the session ended (sign-out, a revoked token, a failed start-up), instead
// of retrying against the backend while nobody is signed in.
export const SESSION_EVENT = 'velmo:session';

export function setMe(profile) {
  const wasSignedIn = state.me !== null;
  state.me = profile ?? null;
  const signedIn = state.me !== null;
  if (wasSignedIn !== signedIn) {
    document.dispatchEvent(new CustomEvent(SESSION_EVENT, { detail: { signedIn } }));
  }
}

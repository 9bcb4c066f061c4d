// Rules of the core dialogs that need no DOM: what a typed channel name or
// member list becomes, who may invite and where an invite goes.
import { pathId } from './request.js';

export const isStaffRole = (role) => role === 'owner' || role === 'admin';

// Lower case, trimmed, and every character but a–z, 0–9 and "-" turned into
// "-" ("Release Notes 2.0" → "release-notes-2-0"). Per code point, so an
// emoji becomes one "-".
export function channelNameFromInput(value) {
  return String(value ?? '')
    .toLowerCase()
    .trim()
    .replace(/[^a-z0-9-]/gu, '-');
}

export function withoutOneAt(text) {
  return text.startsWith('@') ? text.slice(1) : text;
}

// " @bob, ,carol " → ["bob", "carol"].
export function memberHandles(value) {
  return String(value ?? '')
    .split(',')
    .map((piece) => withoutOneAt(piece.trim()))
    .filter(Boolean);
}

export function canManageChannels(space) {
  return space?.permissions?.manageChannels === true || isStaffRole(space?.role);
}

// An open group chat or direct conversation is invited to; otherwise the
// selected server (an open channel belongs to it). Null with neither.
export function inviteTarget({ room, space }) {
  if (room?.type === 'group') return { record: room, path: `/v1/groups/${pathId(room.id)}/invite` };
  if (space) return { record: space, path: `/v1/spaces/${pathId(space.id)}/invite` };
  return null;
}

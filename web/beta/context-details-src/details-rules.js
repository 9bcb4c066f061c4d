// Rules of the details drawer that need no page: the fingerprint of what it
// shows and what each kind of selection reads.

export const BOOKMARKS_KEY = 'velmo-bookmarks';
const DIGEST_MESSAGES = 60;
const LISTED = 6;

const messageDigest = (feed) =>
  (Array.isArray(feed) ? feed : [])
    .slice(-DIGEST_MESSAGES)
    .map((message) => `${message.id}:${message.edited_at ?? ''}:${message.attachment?.id ?? ''}:${String(message.body ?? '').length}`)
    .join('|');

// Any change here makes an open drawer draw itself again.
export function keyFor({ space, room, feed }, bookmarksText) {
  return JSON.stringify([
    space?.id ?? null,
    space?.name ?? null,
    space?.description ?? null,
    room?.id ?? null,
    room?.type ?? null,
    room?.topic ?? null,
    messageDigest(feed),
    bookmarksText ?? '',
  ]);
}

// 'channel', 'direct', 'group', 'server' or null when nothing is selected.
export function selectionKind({ space, room }) {
  if (room?.type === 'channel') return 'channel';
  if (room) return room.is_direct ? 'direct' : 'group';
  return space ? 'server' : null;
}

export const TOGGLE_LABELS = { channel: 'Channel info', direct: 'DM info', group: 'Group info', server: 'Server info' };

const TITLES = { channel: 'Channel info', direct: 'Direct message', group: 'Group info', server: 'Server info' };
const NO_SERVER = { channel: '', direct: 'Private conversation', group: 'Velmo', server: '' };
export const headerFor = (kind, space) => ({ title: TITLES[kind], subtitle: space ? space.name : NO_SERVER[kind] });

const NO_DESCRIPTION = {
  channel: 'No channel description has been added yet.',
  direct: 'A private conversation between two Velmo members.',
  group: 'Private group conversation.',
  server: "Your server's shared space.",
};

export function aboutFor(kind, { space, room }) {
  const pills = [];
  if (kind === 'channel') {
    pills.push('Text channel');
    if (space?.default_notifications) pills.push(space.default_notifications === 'mentions' ? 'Mentions default' : 'All messages default');
  } else if (kind === 'direct') pills.push('Direct messages require friendship');
  else if (kind === 'group') pills.push('Private group');
  else pills.push('Server');
  return {
    name: kind === 'server' ? space?.name : room?.name,
    channel: kind === 'channel',
    description: room?.topic || space?.description || NO_DESCRIPTION[kind],
    pills,
  };
}

// The quick actions open to this viewer, in order, by name.
export function quickActions(kind, { space, room }) {
  const actions = [];
  if (space) {
    const manager = space.role === 'owner' || space.role === 'admin';
    actions.push('members');
    if (manager || space.permissions?.manageInvites) actions.push('invite');
    if (manager || space.permissions?.manageServer) actions.push('settings');
  } else if (kind === 'direct' && room?.other_handle) actions.push('profile');
  else if (kind === 'group') actions.push('group');
  if (kind) actions.push('notifications');
  return actions;
}

// The last six loaded messages that pass `wanted`, newest first.
export function recentMatching(feed, wanted) {
  return (Array.isArray(feed) ? feed : []).filter(wanted).slice(-LISTED).reverse();
}

export const recentFiles = (feed) => recentMatching(feed, (message) => Boolean(message.attachment));

export function savedMessages(feed, ids) {
  const saved = new Set(ids);
  return recentMatching(feed, (message) => saved.has(message.id));
}

export const cutLabel = (text, count = 72) => Array.from(String(text ?? '')).slice(0, count).join('');

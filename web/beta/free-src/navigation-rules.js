// Rules of the navigation that need no DOM: the server header's kind line,
// the channel list's category headings, room records and answer lists.

// A list field of a backend answer; anything but a list reads as empty.
export function listOf(value) {
  return Array.isArray(value) ? value : [];
}

export function spaceKindLabel(space) {
  if (!space) return 'YOUR CONVERSATIONS';
  return space.kind === 'gaming' ? 'GAMING SPACE' : 'TEAM SPACE';
}

// The channel list in display order with its headings: a channel in a
// category other than the last heading written gets that heading first, so a
// category split by an uncategorised channel is not repeated, but one split
// by another category is.
export function channelListEntries(channels) {
  const entries = [];
  let lastHeading = null;
  for (const channel of listOf(channels)) {
    const category = channel.category_name || '';
    if (category && category !== lastHeading) {
      entries.push({ heading: category });
      lastHeading = category;
    }
    entries.push({ channel });
  }
  return entries;
}

// The open conversation: a copy of a channel or group with its kind added.
export function roomRecord(record, type) {
  return { ...record, type };
}

export function isRoom(room, type, id) {
  return Boolean(room) && room.type === type && room.id === id;
}

// One text per conversation (a channel and a group may share an id); null for none.
export const roomKey = (room) => (room ? `${room.type}:${room.id}` : null);

// Only an image data address is shown as a server icon; anything else keeps
// the initials, so a stored value can never point the page elsewhere.
export function railIcon(space) {
  const icon = space?.icon_data;
  return typeof icon === 'string' && icon.startsWith('data:image/') ? icon : null;
}

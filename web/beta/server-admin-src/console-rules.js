// Rules of the settings console that need no page: which tabs a user sees,
// how the layout falls into sections, and what a move sends.

// need: a permission key, null for everyone, or 'owner'.
export const TAB_GROUPS = [
  ['SERVER', [
    ['profile', 'Server Profile', null, 'Server Profile', 'Customize your server identity, banner and interests.'],
    ['overview', 'General Settings', 'manageServer', 'General settings', 'Change server name, description and notifications.'],
    ['engagement', 'Engagement', null, 'Engagement', 'Real server activity over the past seven days.'],
    ['channels', 'Channels & Categories', 'manageChannels', 'Channels & categories', 'Organize text and voice channels. Category deletion keeps its channels.'],
  ]],
  ['EXPRESSION', [
    ['emoji', 'Custom Emoji', null, 'Custom Emoji', 'Upload and manage your server emoji.'],
  ]],
  ['PEOPLE & ACCESS', [
    ['members', 'Members', null, 'Members', 'Assign roles and manage membership. Owner and equal/higher roles are protected.'],
    ['roles', 'Roles & Permissions', 'manageRoles', 'Roles & permissions', 'Higher numbers sit above lower roles. Members can manage only roles below their own.'],
    ['access', 'Access', 'manageRoles', 'Access', 'Role and channel permission settings.'],
    ['invites', 'Invites', 'manageInvites', 'Invites', 'Create and revoke links. Banned members cannot join.'],
  ]],
  ['MODERATION', [
    ['safety', 'Safety & Moderation', null, 'Safety & Moderation', 'Review bans and moderation history.'],
    ['bans', 'Bans', 'ban', 'Banned members', 'Unbanning permits a member to join again; it does not add them back.'],
    ['audit', 'Audit Log', 'viewAudit', 'Audit log', 'Changes are recorded with the actor, target and time.'],
  ]],
  ['APPS', [
    ['integrations', 'Integrations', null, 'Integrations', 'Connected capabilities and upcoming integrations.'],
  ]],
  ['ADVANCED', [
    ['danger', 'Delete Server', 'owner', 'Delete server', 'Permanently removes this server and its channels, messages, files and configuration.'],
  ]],
].map(([label, tabs]) => ({
  label,
  tabs: tabs.map(([key, navLabel, need, heading, intro]) => ({ key, navLabel, need, heading, intro })),
}));

export const tabByKey = (key) => TAB_GROUPS.flatMap((group) => group.tabs).find((tab) => tab.key === key) || null;

export function mayUse(actor, need) {
  if (need === null) return true;
  if (need === 'owner') return actor?.owner === true;
  return actor?.permissions?.[need] === true;
}

// The navigation as the actor sees it: hidden tabs left out, and groups
// whose tabs are all hidden left out with their label.
export function visibleGroups(actor) {
  return TAB_GROUPS
    .map((group) => ({ label: group.label, tabs: group.tabs.filter((tab) => mayUse(actor, tab.need)) }))
    .filter((group) => group.tabs.length > 0);
}

const list = (value) => (Array.isArray(value) ? value : []);

// One section per category in snapshot order, then "Uncategorized"; each
// holds its text channels, then its voice rooms, in snapshot order. An entry
// whose category is unknown counts as uncategorized. Empty sections are left out.
export function layoutSections(data) {
  const categories = list(data?.categories);
  const known = new Set(categories.map((category) => category.id));
  const sectionOf = (entry) => (known.has(entry.category_id) ? entry.category_id : '');
  const build = (id, name) => ({
    id,
    name,
    channels: list(data?.channels).filter((entry) => sectionOf(entry) === id),
    voice: list(data?.voice).filter((entry) => sectionOf(entry) === id),
  });
  return [...categories.map((category) => build(category.id, category.name)), build('', 'Uncategorized')]
    .filter((section) => section.channels.length + section.voice.length > 0);
}

// The full id list after moving `entry` one place (direction 1 or -1) among
// `siblings` (default: the whole collection); null when there is no neighbour.
export function movedIds(collection, entry, direction, siblings = collection) {
  const at = siblings.findIndex((item) => item.id === entry.id);
  const neighbour = at < 0 ? undefined : siblings[at + direction];
  if (!neighbour) return null;
  const ids = collection.map((item) => item.id);
  const from = ids.indexOf(entry.id);
  const to = ids.indexOf(neighbour.id);
  [ids[from], ids[to]] = [ids[to], ids[from]];
  return ids;
}

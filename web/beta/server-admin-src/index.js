// Entry of the server settings console. Publishes window.VelmoServerAdmin.
// Tabs drawn by the console extension (profile, emoji, statistics and the
// directories) show their heading and intro until that module draws them.
import { drawChannels } from './channels-tab.js';
import { createConsole } from './console.js';
import { drawInvites } from './invites-tab.js';
import { drawOverview } from './overview-tab.js';
import { drawAudit, drawBans, drawDanger, drawMembers } from './people-tab.js';
import { drawRoles } from './roles-tab.js';

const TAB_DRAWERS = {
  overview: drawOverview, channels: drawChannels, invites: drawInvites, roles: drawRoles,
  members: drawMembers, bans: drawBans, audit: drawAudit, danger: drawDanger,
};

const { open, close } = createConsole(async (key, ctx) => {
  const draw = TAB_DRAWERS[key];
  if (draw) await draw(ctx);
});

window.VelmoServerAdmin = { open, close };

// Entry of the server settings console. Publishes window.VelmoServerAdmin.
// Tabs drawn elsewhere (roles, members, moderation, profile) show their
// heading and intro until their module draws them.
import { drawChannels } from './channels-tab.js';
import { createConsole } from './console.js';
import { drawInvites } from './invites-tab.js';
import { drawOverview } from './overview-tab.js';

const TAB_DRAWERS = { overview: drawOverview, channels: drawChannels, invites: drawInvites };

const { open, close } = createConsole(async (key, ctx) => {
  const draw = TAB_DRAWERS[key];
  if (draw) await draw(ctx);
});

window.VelmoServerAdmin = { open, close };

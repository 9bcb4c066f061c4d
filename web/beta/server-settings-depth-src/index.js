// The settings console's extension: Server Profile, Engagement, Custom Emoji
// and the Access, Safety and Integrations directories. Publishes
// window.VelmoServerDepth; every other tab is left to the console.
import { report } from '../server-admin-src/forms.js';
import { drawDirectory, drawEngagement, DIRECTORIES } from './directory-tabs.js';
import { drawEmoji } from './emoji-tab.js';
import { drawProfile } from './profile-tab.js';

const DRAWERS = { profile: drawProfile, engagement: drawEngagement, emoji: drawEmoji };

async function render(tab, ctx) {
  const draw = DRAWERS[tab] || (tab in DIRECTORIES ? (c) => drawDirectory(tab, c) : null);
  if (!draw) return false;
  try {
    await draw(ctx);
  } catch (error) {
    // A failed load keeps the tab's heading and says why in its error line.
    if (ctx.stillOn(tab)) report(error);
  }
  return true;
}

window.VelmoServerDepth = { render };

// Entry of the servers module: server creation, joining by invite, invite
// links and the settings entry point. Publishes window.VelmoServers.
import { bindFocusTrap } from './frame.js';
import { createJoin } from './join.js';
import { createSettings } from './settings-modal.js';
import { createWizard } from './wizard.js';

let join = null;
const wizard = createWizard({ openJoin: (state) => join(state) });
join = createJoin({ backToWizard: wizard.stepOne, openWizard: wizard.open });
const { settings, overview, invites } = createSettings();

bindFocusTrap();

window.VelmoServers = {
  open: wizard.open,
  join: (state = null, initialCode = '') => join(state, initialCode),
  settings,
  overview,
  invites,
};

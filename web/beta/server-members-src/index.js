// Entry of the server member panel. Publishes window.VelmoServerMembers; the
// shell keeps it in step with navigation through `sync`.
import { createPanel } from './panel.js';

window.VelmoServerMembers = createPanel();

// Entry of the details drawer. It needs the aside it owns and the shell's
// toggle; without either it stays out of the page.
import { createDrawer } from './drawer.js';

const aside = document.getElementById('liveDetails');
const toggle = document.getElementById('detailsToggle');
if (aside && toggle) {
  window.VelmoContextDetails = createDrawer(aside, toggle);
  window.VelmoContextDetails.sync();
}

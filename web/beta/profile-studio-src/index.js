// Profile Studio: the dialog in which the signed-in user edits their public
// profile with a live preview, and the decoration of other members' profile
// cards with their style and public board. Publishes window.VelmoProfileStudio.
import { applyStyle, decorateCard, identityCard } from './card.js';
import { close, closeNow, open } from './studio.js';

// The studio holds the account's profile and unsaved edits: when the session
// ends, however it ends, it closes without asking.
document.addEventListener('velmo:session', (event) => {
  if (event.detail?.signedIn === false) closeNow();
});

window.VelmoProfileStudio = {
  open,
  close,
  decorateCard,
  applyStyle,
  identityCard: (person, style, compact = false) => identityCard(person, style, compact),
};

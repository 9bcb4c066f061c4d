// The account button of the rail and the sidebar's account row: they open
// the account pop-over of the friends module, or the profile form without it.
import { $ } from './dom.js';
import { hasModule } from './hooks.js';

export function bindAccountRow(openProfileEditor) {
  const open = (anchor) => {
    if (hasModule('VelmoFriends', 'toggleAccountMenu')) window.VelmoFriends.toggleAccountMenu(anchor);
    else openProfileEditor();
  };
  const button = $('#accountBtn');
  button?.addEventListener('click', () => open(button));
  const footer = $('#accountFooter');
  footer?.addEventListener('click', (event) => {
    // The row's own buttons (sign-out) do their own thing.
    if (event.target.closest('button')) return;
    open(footer);
  });
}

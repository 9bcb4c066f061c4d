// The sidebar's account row: a click beside its buttons opens the account
// pop-over of the friends module.
import { $ } from './dom.js';
import { callModule } from './hooks.js';

export function bindAccountRow() {
  const footer = $('#accountFooter');
  footer?.addEventListener('click', (event) => {
    if (event.target.closest('button')) return;
    callModule('VelmoFriends', 'toggleAccountMenu', footer);
  });
}

// The member profile card and the dialog that shows it for a handle.
import { $, el, userText } from './dom.js';
import { callModule } from './hooks.js';
import { photoElement, showMedia } from './media.js';
import { showModal } from './modal.js';
import { toast } from './toast.js';

const MEMBER_PROFILE_MARKUP =
  '<div id="memberProfileCard"></div><p class="social-muted">Velmo member profile · animated GIFs supported.</p>';

export function profileCard(person) {
  const card = el('div', 'velmo-profile-card');
  const banner = el('div', 'velmo-banner');
  const photo = photoElement('user', person.id, 'avatar', person.avatar_rev, person.display_name, 'velmo-profile-photo');
  const details = el('div', 'velmo-profile-details');
  details.append(
    userText('strong', null, person.display_name),
    userText('small', null, `@${person.handle ?? ''}`),
    userText('p', null, person.about || 'No bio yet.'),
  );
  card.append(banner, photo, details);
  showMedia(banner, 'user', person.id, 'banner', person.banner_rev);
  const decorating = callModule('VelmoProfileStudio', 'decorateCard', card, person);
  decorating?.catch?.(() => {});
  return card;
}

export function createMemberProfile(request) {
  return async function showMemberProfile(handle) {
    try {
      const answer = await request(`/v1/people?handle=${encodeURIComponent(handle)}`);
      const user = answer.user;
      if (!user) {
        toast('Member not found');
        return;
      }
      showModal(user.display_name, MEMBER_PROFILE_MARKUP, () => {
        $('#memberProfileCard').append(profileCard(user));
        callModule('VelmoFriends', 'memberActions', user);
      });
    } catch (error) {
      toast(error.message);
    }
  };
}

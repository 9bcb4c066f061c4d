// Registers every API area's routes on the router, in one list.
import * as auth from './auth.js';
import * as reauth from './reauth.js';
import * as passkeys from './passkeys.js';
import * as google from './google.js';
import * as me from './me.js';
import * as spaces from './spaces.js';
import * as spaceLayout from './space-layout.js';
import * as invites from './invites.js';
import * as spaceRoles from './space-roles.js';
import * as spaceModeration from './space-moderation.js';
import * as spaceProfile from './space-profile.js';
import * as audit from './audit.js';
import * as groups from './groups.js';
import * as messages from './messages.js';
import * as people from './people.js';
import * as media from './media.js';
import * as reactions from './reactions.js';
import * as attachments from './attachments.js';
import * as emoji from './emoji.js';
import * as desktopUpdate from './desktop-update.js';
import * as voice from './voice.js';
import * as security from './security.js';
import * as friends from './friends.js';
import * as directCalls from './direct-calls.js';
import * as preferences from './preferences.js';
import * as safety from './safety.js';
import * as review from './review.js';
import * as styles from './styles.js';

const AREAS = [auth, reauth, passkeys, google, me, spaces, spaceLayout, invites, spaceRoles, spaceModeration, spaceProfile, audit, groups, messages, reactions, attachments, emoji, people, media, desktopUpdate, voice, security, friends, directCalls, preferences, safety, review, styles];

export function registerAreas(router, app) {
  for (const area of AREAS) area.register(router, app);
}

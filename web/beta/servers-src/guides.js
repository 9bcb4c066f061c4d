// What the wizard says about each template, its outline icons, and the
// counts it shows. The catalogue itself (labels, channel names) is the backend's.

export const TEMPLATE_GUIDES = {
  custom: { description: 'A simple starting point you can make entirely yours.', icon: 'star' },
  gaming: { description: 'Team up for game nights, clips and voice chats.', icon: 'controller' },
  friends: { description: 'Your group chat, plans and hangouts in one place.', icon: 'people' },
  study: { description: 'Share resources, ask questions and focus together.', icon: 'book' },
  school: { description: 'Bring club announcements, events and members together.', icon: 'school' },
  professional: { description: 'Dedicated spaces for projects, updates and meetings.', icon: 'briefcase' },
  community: { description: 'Welcome newcomers and grow conversations at your pace.', icon: 'globe' },
};

// A key the table lacks borrows the custom row.
export const guideFor = (key) => (Object.hasOwn(TEMPLATE_GUIDES, key) ? TEMPLATE_GUIDES[key] : TEMPLATE_GUIDES.custom);

// 24 × 24 outlines, stroked in the current text colour.
export const ICON_PATHS = {
  star: ['M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8-5.2-2.7-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z'],
  controller: ['M7 8h10a4 4 0 0 1 3.9 4.8l-.8 3.7a2 2 0 0 1-3.4.9L14.5 15h-5l-2.2 2.4a2 2 0 0 1-3.4-.9l-.8-3.7A4 4 0 0 1 7 8z', 'M8 10.5v3M6.5 12h3', 'M15.5 11.5h.01M17.5 13h.01'],
  people: ['M9 11a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z', 'M2.5 20a6.5 6.5 0 0 1 13 0', 'M16 4.5a3.5 3.5 0 0 1 0 6.5', 'M18 14.5a6.5 6.5 0 0 1 3.5 5.5'],
  book: ['M4 5.5A2.5 2.5 0 0 1 6.5 3H20v15H6.5A2.5 2.5 0 0 0 4 20.5z', 'M4 20.5A2.5 2.5 0 0 0 6.5 21H20v-3'],
  school: ['M3 10l9-5 9 5-9 5z', 'M7 12.5V17c0 1.5 2.2 3 5 3s5-1.5 5-3v-4.5', 'M21 10v6'],
  briefcase: ['M4 7.5h16a1 1 0 0 1 1 1V19a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V8.5a1 1 0 0 1 1-1z', 'M9 7.5V5.5a1.5 1.5 0 0 1 1.5-1.5h3A1.5 1.5 0 0 1 15 5.5v2', 'M3 13h18'],
  globe: ['M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z', 'M3 12h18', 'M12 3c2.5 2.6 3.7 5.6 3.7 9s-1.2 6.4-3.7 9c-2.5-2.6-3.7-5.6-3.7-9S9.5 5.6 12 3z'],
};

const SVG = 'http://www.w3.org/2000/svg';

// An outline icon; a name the table lacks draws the star.
export function iconElement(name) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '1.6');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  for (const d of ICON_PATHS[name] || ICON_PATHS.star) {
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}

// Groups of a catalogue entry: [category, text channels, voice rooms].
const groupsOf = (template) => (Array.isArray(template?.groups) ? template.groups : []);
const listAt = (group, index) => (Array.isArray(group?.[index]) ? group[index] : []);

export function templateCounts(template) {
  let text = 0;
  let voice = 0;
  for (const group of groupsOf(template)) {
    text += listAt(group, 1).length;
    voice += listAt(group, 2).length;
  }
  return { text, voice };
}

export const templateGroups = (template) =>
  groupsOf(template).map((group) => ({ category: String(group?.[0] ?? ''), text: listAt(group, 1), voice: listAt(group, 2) }));

// Two characters for an icon tile: of the name, or of "Your server".
export const tileLetters = (name) => Array.from(String(name || 'Your server')).slice(0, 2).join('').toUpperCase();

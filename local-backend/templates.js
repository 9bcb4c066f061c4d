// The catalogue of server templates offered by the creation wizard: each is
// an ordered list of [category, text channels, voice rooms].
export const SERVER_TEMPLATES = {
  custom: { label: 'Create my own', groups: [['Text channels', ['general'], []], ['Voice channels', [], ['Lounge']]] },
  gaming: { label: 'Gaming', groups: [['Information', ['welcome', 'announcements'], []], ['Text channels', ['general', 'clips-and-highlights', 'looking-for-group'], []], ['Voice channels', [], ['Lobby', 'Gaming']]] },
  friends: { label: 'Friends', groups: [['Text channels', ['general', 'plans', 'photos'], []], ['Voice channels', [], ['Hangout']]] },
  study: { label: 'Study group', groups: [['Information', ['welcome', 'resources'], []], ['Study', ['general', 'homework-help', 'notes'], ['Focus room']]] },
  school: { label: 'School club', groups: [['Information', ['welcome', 'announcements', 'events'], []], ['Club', ['general', 'ideas'], ['Meeting room']]] },
  professional: { label: 'Professional', groups: [['Information', ['announcements', 'updates'], []], ['Work', ['general', 'projects'], ['Meeting room', 'Standup']]] },
  community: { label: 'Community', groups: [['Start here', ['welcome', 'rules', 'introductions'], []], ['Community', ['general', 'off-topic'], ['Community hangout']]] },
};

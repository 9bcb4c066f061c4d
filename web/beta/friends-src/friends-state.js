// The friends module's one copy of the friends data and its screen state.

export const emptyLists = () => ({ friends: [], incoming: [], outgoing: [] });

export const friendsState = {
  data: emptyLists(),
  // The Friends screen is the content of #messages.
  screen: false,
  tab: 'all',
  // When the last successful load finished; 0 lets the next refresh run.
  lastLoad: 0,
  inFlight: false,
  // Raised by sign-out, so a load that lands afterwards is dropped.
  session: 0,
};

export const TABS = ['all', 'pending', 'add'];

// One Escape closes one layer. Every layer that closes on Escape claims the
// press with `preventDefault`; the layers that sit on full-screen views
// (settings, the console, Profile Studio, the crop editor) take it in the
// capture phase and stop it there. The side column beside the conversation
// (the member panel, the details drawer) is the lowest layer: it listens on
// the window, after the document and after the core's modal, and acts only
// on a press that nothing above it claimed.
export function onUnclaimedEscape(handler) {
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !event.defaultPrevented) handler(event);
  });
}

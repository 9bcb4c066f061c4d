// Entry of native-updates.bundle.js, the last script of the client page. On the
// desktop origin only, it publishes window.VelmoDesktopUpdater and starts the
// background update controller; on the website it does nothing at all.
import { createUpdateController } from './update-controller.js';
import { createUpdaterClient } from './updater-client.js';

/* global VELMO_DESKTOP_ORIGINS */
if (VELMO_DESKTOP_ORIGINS.includes(window.location.origin)) {
  const controller = createUpdateController({
    window,
    document,
    client: createUpdaterClient(() => window.VelmoBridge),
  });
  window.VelmoDesktopUpdater = controller.api;
  controller.start();
}

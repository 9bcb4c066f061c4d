// The backend's clock in Unix seconds. Tests move it with /__test/clock to
// reach expiry without waiting.
let offsetSeconds = 0;

export const now = () => Math.floor(Date.now() / 1000) + offsetSeconds;
export function setClockOffset(seconds) { offsetSeconds = seconds; }

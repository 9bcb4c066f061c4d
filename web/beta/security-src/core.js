// The core object, taken once when the security script loads (it loads right
// after the core bundle).
export const securityCore = window.VelmoConnected;

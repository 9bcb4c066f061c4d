window.VelmoConnected = {};

window.VelmoVoice = { ready: true };

// Made-up media for the call specs, installed into a page with
// page.addInitScript(installTestMedia): window.velmoTestMedia.audio() is an
// oscillator played into a media-stream destination, .video(label) a canvas
// that keeps drawing, so a receiver sees frames arrive. Not a spec itself.
export function installTestMedia() {
  let context = null;
  window.velmoTestMedia = {
    audio(frequency = 440) {
      context = context || new AudioContext();
      const oscillator = context.createOscillator();
      oscillator.frequency.value = frequency;
      const destination = context.createMediaStreamDestination();
      oscillator.connect(destination);
      oscillator.start();
      return destination.stream;
    },
    video(label = 'share', { width = 320, height = 180 } = {}) {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const paint = canvas.getContext('2d');
      let frame = 0;
      const draw = () => {
        frame += 1;
        paint.fillStyle = `hsl(${(frame * 7) % 360} 60% 40%)`;
        paint.fillRect(0, 0, width, height);
        paint.fillStyle = '#fff';
        paint.fillText(`${label} ${frame}`, 10, 20);
      };
      draw();
      setInterval(draw, 50);
      return canvas.captureStream(20);
    },
  };
}

// Pictures drawn inside the page for the crop editor and Profile Studio
// tests, and readers of what came out or of what the browser painted. After
// `withPictureTools(page)`, the page has `window.testPictures`:
//   draw(width, height, colours, {type, name}) -> File of vertical stripes
//   read(file) -> {name, type, size, width, height, colours: the stripe colour
//                 names at the left edge, the centre and the right edge}
// Colours are told apart by their strongest channel, so lossy encoding does
// not change the answer.
export async function withPictureTools(page) {
  await page.addInitScript(() => {
    const nameOf = ([r, g, b]) => {
      if (r > 150 && g < 100 && b < 100) return 'red';
      if (g > 150 && r < 100 && b < 100) return 'green';
      if (b > 150 && r < 100 && g < 100) return 'blue';
      return `rgb(${r},${g},${b})`;
    };
    window.testPictures = {
      async draw(width, height, colours, { type = 'image/png', name = 'picture.png' } = {}) {
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const ctx = canvas.getContext('2d');
        colours.forEach((colour, index) => {
          ctx.fillStyle = colour;
          ctx.fillRect(Math.floor((index * width) / colours.length), 0, Math.ceil(width / colours.length), height);
        });
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, type, 1));
        return new File([blob], name, { type });
      },
      async read(file) {
        const bitmap = await createImageBitmap(file);
        const canvas = document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        const y = Math.floor(bitmap.height / 2);
        const at = (x) => nameOf(ctx.getImageData(x, y, 1, 1).data);
        const colours = [at(2), at(Math.floor(bitmap.width / 2)), at(bitmap.width - 3)];
        return { name: file.name, type: file.type, size: file.size, width: bitmap.width, height: bitmap.height, colours };
      },
    };
  });
}

export const THIRDS = ['#ff0000', '#00ff00', '#0000ff'];

// The colours the browser painted across the middle of an element (its left
// edge, centre and right edge, named as `read` names them), so that a layer
// drawn over a background counts, as it does for the eye.
export async function paintedColours(locator) {
  const png = (await locator.screenshot()).toString('base64');
  return locator.page().evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (letter) => letter.charCodeAt(0));
    return (await window.testPictures.read(new File([bytes], 'painted.png', { type: 'image/png' }))).colours;
  }, png);
}

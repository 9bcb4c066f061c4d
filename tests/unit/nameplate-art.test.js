// The six plate images, parsed: size and view box, the three-stop base
// gradient of each plate's palette, the shade over it, the two light lines,
// the motif's colours, and nothing that could run, load or show text.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { DOMParser } from '@xmldom/xmldom';

const SVG_NS = 'http://www.w3.org/2000/svg';
const PLATES = {
  'ember.svg': { stops: ['#190d12', '#742c27', '#e66f35'], light: '#ffbf83', motif: ['#ffa56c', '#ffb879', '#ffebc0'] },
  'midnight-carbon.svg': { stops: ['#101319', '#313c49', '#6f7e86'], light: '#d8e2df', motif: ['#b6cdd6', '#d5e5ec'] },
  'neon-grid.svg': { stops: ['#081921', '#1e3b53', '#1b5e67'], light: '#8afbe2', motif: ['#62f5df', '#174854', '#b4ffee'] },
  'ocean-drift.svg': { stops: ['#06283b', '#116d8c', '#52b7c0'], light: '#dcfff9', motif: ['#a6f4f2', '#b4eeeb', '#d6ffff'] },
  'sakura-glow.svg': { stops: ['#2a1c39', '#a46489', '#ebafbd'], light: '#ffe6d6', motif: ['#51314b', '#ffd5e8', '#ffe2d5'] },
  'sunburst.svg': { stops: ['#401817', '#bd6424', '#f0c45a'], light: '#ffedb9', motif: ['#ffdf8c', '#f9d27a', '#fff0c3', '#ffe3b1'] },
};
// Shapes, paint servers and grouping only: no script, text, font, image,
// link, foreign content, style sheet or animation.
const ALLOWED = new Set(['svg', 'defs', 'g', 'linearGradient', 'stop', 'pattern', 'rect', 'line', 'polyline', 'polygon', 'path', 'circle', 'ellipse']);

function parse(name) {
  const text = readFileSync(new URL(`../../web/beta/assets/nameplates/${name}`, import.meta.url), 'utf8');
  assert.doesNotMatch(text, /<!DOCTYPE|<!ENTITY|<\?xml-stylesheet/i, `${name}: no document type, entities or style sheet links`);
  const problems = [];
  const doc = new DOMParser({ onError: (level, message) => problems.push(`${level}: ${message}`) }).parseFromString(text, 'image/svg+xml');
  assert.deepEqual(problems, [], `${name} parses cleanly`);
  return doc.documentElement;
}

const elements = (root) => [root, ...Array.from(root.getElementsByTagName('*'))];
const attribute = (node, name) => node.getAttribute(name);
const gradientStops = (root, id) => {
  const gradient = elements(root).find((node) => node.localName === 'linearGradient' && attribute(node, 'id') === id);
  assert.ok(gradient, `gradient #${id}`);
  assert.deepEqual(['x1', 'y1', 'x2', 'y2'].map((a) => Number(attribute(gradient, a))), [0, 0, 1, 0], `#${id} runs left to right`);
  return Array.from(gradient.getElementsByTagName('stop')).map((stop) => [
    Number(attribute(stop, 'offset')),
    attribute(stop, 'stop-color'),
    stop.hasAttribute('stop-opacity') ? Number(attribute(stop, 'stop-opacity')) : 1,
  ]);
};

for (const [name, palette] of Object.entries(PLATES)) {
  test(`${name}: an 800 by 200 strip of the plate's palette, shaded on the left, with its two lines`, () => {
    const root = parse(name);
    assert.equal(root.namespaceURI, SVG_NS);
    assert.equal(root.localName, 'svg');
    assert.deepEqual(['width', 'height', 'viewBox'].map((a) => attribute(root, a)), ['800', '200', '0 0 800 200']);

    assert.deepEqual(gradientStops(root, 'base'), [[0, palette.stops[0], 1], [0.52, palette.stops[1], 1], [1, palette.stops[2], 1]]);
    assert.deepEqual(gradientStops(root, 'shade'), [[0, '#061018', 0.85], [0.4, '#061018', 0.58], [0.8, '#061018', 0]]);

    // Base, motif, shade and lines, in this order of painting.
    const drawn = Array.from(root.childNodes).filter((node) => node.nodeType === 1 && node.localName !== 'defs');
    const [base, motif, shade, bottom, top] = drawn;
    assert.equal(drawn.length, 5);
    for (const [layer, fill] of [[base, 'url(#base)'], [shade, 'url(#shade)']]) {
      assert.equal(layer.localName, 'rect');
      assert.deepEqual([attribute(layer, 'width'), attribute(layer, 'height'), attribute(layer, 'fill')], ['800', '200', fill]);
      assert.ok(!layer.hasAttribute('x') && !layer.hasAttribute('y'), 'covers the whole strip');
    }
    assert.equal(motif.localName, 'g');
    const line = (node) => ['x1', 'y1', 'x2', 'y2', 'stroke', 'stroke-width', 'stroke-opacity'].map((a) => attribute(node, a));
    assert.deepEqual(line(bottom), ['0', '195', '800', '195', palette.light, '6', '0.9']);
    assert.deepEqual(line(top), ['0', '7', '800', '7', palette.light, '3', '0.25']);

    // The motif's colours, with those of the patterns it paints with.
    const paints = (nodes) => nodes.flatMap((node) => [attribute(node, 'fill'), attribute(node, 'stroke')]).filter(Boolean);
    const patterns = paints(elements(motif))
      .filter((paint) => paint.startsWith('url(#'))
      .map((paint) => elements(root).find((node) => attribute(node, 'id') === paint.slice(5, -1)));
    const motifColours = new Set(paints([...elements(motif), ...patterns.flatMap(elements)]));
    for (const colour of palette.motif) assert.ok(motifColours.has(colour), `motif uses ${colour}`);
  });
}

test('the plate images hold nothing that runs, loads, links or shows text', () => {
  for (const name of Object.keys(PLATES)) {
    const root = parse(name);
    const ids = new Set(elements(root).map((node) => attribute(node, 'id')).filter(Boolean));
    for (const node of elements(root)) {
      assert.ok(ALLOWED.has(node.localName) && node.namespaceURI === SVG_NS, `${name}: <${node.localName}>`);
      for (const { name: attr, value } of Array.from(node.attributes)) {
        assert.doesNotMatch(attr, /^on|href$|^style$|^font|^class$/i, `${name}: ${attr} on <${node.localName}>`);
        for (const [, target] of value.matchAll(/url\(([^)]*)\)/g)) {
          assert.ok(target.startsWith('#') && ids.has(target.slice(1)), `${name}: ${value} points inside the image`);
        }
      }
      for (const child of Array.from(node.childNodes)) {
        if (child.nodeType === 3) assert.equal(child.data.trim(), '', `${name}: text in <${node.localName}>`);
        else assert.equal(child.nodeType, 1, `${name}: only elements and white space`);
      }
    }
  }
});

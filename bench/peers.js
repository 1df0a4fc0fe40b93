// Runs one of the two tracers Zarir is compared with on a PNG picture and
// writes its SVG. Both are other projects, installed from npm by
// bench/fidelity-table into the folder named by NODE_PATH; they are used as
// they are, with the settings below.
//
// Usage: node bench/peers.js vtracer|imagetracer INPUT.png OUTPUT.svg
'use strict';
const fs = require('fs');

const [which, input, output] = process.argv.slice(2);
if (!output || (which !== 'vtracer' && which !== 'imagetracer')) {
  console.error('usage: node bench/peers.js vtracer|imagetracer INPUT.png OUTPUT.svg');
  process.exit(2);
}

if (which === 'vtracer') {
  // Colour tracing, layers stacked, no speckle filter; the rest as the
  // tool's own defaults.
  const v = require('@neplex/vectorizer');
  const svg = v.vectorizeSync(fs.readFileSync(input), {
    colorMode: v.ColorMode.Color,
    hierarchical: v.Hierarchical.Stacked,
    filterSpeckle: 0,
    colorPrecision: 6,
    layerDifference: 16,
    mode: v.PathSimplifyMode.Spline,
    cornerThreshold: 60,
    lengthThreshold: 4,
    maxIterations: 10,
    spliceThreshold: 45,
    pathPrecision: 8,
  });
  fs.writeFileSync(output, svg);
} else {
  // The picture's own colours as the palette, so no colour is changed by
  // quantising; one quantising cycle keeps the palette as given.
  const { PNG } = require('pngjs');
  const tracer = require('imagetracerjs');
  const png = PNG.sync.read(fs.readFileSync(input));
  const seen = new Map();
  for (let i = 0; i < png.data.length; i += 4) {
    const key = (png.data[i] << 16) | (png.data[i + 1] << 8) | png.data[i + 2];
    if (!seen.has(key)) seen.set(key, { r: png.data[i], g: png.data[i + 1], b: png.data[i + 2], a: 255 });
  }
  const options = { pal: [...seen.values()], colorquantcycles: 1, viewbox: true };
  const image = { width: png.width, height: png.height, data: png.data };
  fs.writeFileSync(output, tracer.imagedataToSVG(image, options));
}

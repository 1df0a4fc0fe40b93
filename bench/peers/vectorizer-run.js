// Traces one bitmap with the peer tracer (stacked layers, no speckle filter)
// and writes its SVG: node vectorizer-run.js MODULE_DIR INPUT.bmp OUTPUT.svg
'use strict';
const fs = require('fs');
const path = require('path');

const [moduleDir, input, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node vectorizer-run.js MODULE_DIR INPUT.bmp OUTPUT.svg');
  process.exit(2);
}
const v = require(path.join(path.resolve(moduleDir), 'node_modules', '@neplex', 'vectorizer'));
const svg = v.vectorizeSync(fs.readFileSync(input), {
  colorMode: v.ColorMode.Color,
  hierarchical: v.Hierarchical.Stacked,
  filterSpeckle: 0,
  colorPrecision: 8,
  layerDifference: 0,
  mode: v.PathSimplifyMode.Spline,
  cornerThreshold: 60,
  lengthThreshold: 4,
  maxIterations: 10,
  spliceThreshold: 45,
  pathPrecision: 2,
});
fs.writeFileSync(output, svg);

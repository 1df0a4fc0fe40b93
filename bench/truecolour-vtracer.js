// Runs vtracer (npm @neplex/vectorizer, installed by bench/truecolour into
// the folder named by NODE_PATH) with the library's own default settings on
// a picture and writes its SVG; prints the time of the vectorising call
// alone, in milliseconds, on standard error.
//
// Usage: node bench/truecolour-vtracer.js INPUT.png OUTPUT.svg
'use strict';
const fs = require('fs');
const v = require('@neplex/vectorizer');

const [input, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node bench/truecolour-vtracer.js INPUT.png OUTPUT.svg');
  process.exit(2);
}
const picture = fs.readFileSync(input);
const start = process.hrtime.bigint();
const svg = v.vectorizeSync(picture);
const ms = Number(process.hrtime.bigint() - start) / 1e6;
fs.writeFileSync(output, svg);
console.error(ms.toFixed(1));

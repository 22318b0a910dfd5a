// Checks a model file with tools we did not write.
//   node gltf_tools.js validate <file.gltf>...   Khronos validator; exit 1 on errors in any
// Pictures the model names are served as a generated 1 x 1 PNG.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const modules = path.join(process.env.DUSK_SOURCE_DIR, 'build', 'node', 'node_modules');

function crc32(buf) {
  let c, crc = 0xffffffff;
  for (let n = 0; n < buf.length; n++) {
    c = (crc ^ buf[n]) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

function tinyPng() {
  const ihdr = Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0]);
  const idat = zlib.deflateSync(Buffer.from([0, 255, 255, 255, 255]));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', idat),
                        chunk('IEND', Buffer.alloc(0))]);
}

async function validate(file) {
  const validator = require(path.join(modules, 'gltf-validator'));
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      if (uri.toLowerCase().endsWith('.png')) return resolve(new Uint8Array(tinyPng()));
      try {
        resolve(new Uint8Array(fs.readFileSync(path.join(path.dirname(file), decodeURIComponent(uri)))));
      } catch (e) {
        reject(String(e));
      }
    }),
  });
  for (const m of report.issues.messages) {
    if (m.severity <= 1) console.log(`${m.severity ? 'warning' : 'error'} ${m.code} ${m.pointer || ''}: ${m.message}`);
  }
  console.log(`${file}: errors ${report.issues.numErrors} warnings ${report.issues.numWarnings}`);
  return report.issues.numErrors === 0 ? 0 : 1;
}

const [cmd, ...files] = process.argv.slice(2);
if (cmd === 'validate' && files.length) {
  (async () => {
    let rc = 0;
    for (const f of files) rc = Math.max(rc, await validate(f));
    return rc;
  })().then((rc) => process.exit(rc), (e) => { console.error(String(e)); process.exit(2); });
} else {
  console.error('usage: gltf_tools.js validate <file>...');
  process.exit(2);
}

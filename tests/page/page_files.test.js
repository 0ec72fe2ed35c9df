// page/files.json lists what the page and its render worker load. A script missing from the list never runs, and a
// script that names another's global (/* global ... */) fails only when that line runs if no script of the same
// document or worker provides the name.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const pageDir = path.join(__dirname, '..', '..', 'page');
const vendorDir = process.env.BREVORA_PAGE_VENDOR_DIR;
const manifest = JSON.parse(fs.readFileSync(path.join(pageDir, 'files.json'), 'utf8'));

const isVendor = (file) => file.startsWith('js/vendor/');
const fileOf = (entry) => (typeof entry === 'string' ? entry : entry.file);
const read = (file) => fs.readFileSync(path.join(isVendor(file) ? vendorDir : pageDir, file), 'utf8');

// The names that a script's directive comment lists, e.g. /* global a, b */.
function directiveNames(text, directive) {
  const names = [];
  for (const [, list] of text.matchAll(new RegExp(`/\\*\\s*${directive}\\s([^*]*)\\*/`, 'g'))) {
    names.push(...list.split(/[\s,]+/).filter(Boolean).map((name) => name.split(':')[0]));
  }
  return names;
}

test('every script of the page folder is listed, and every listed file exists', () => {
  const listed = new Set([...manifest.stored, ...Object.values(manifest.joined).flat().map(fileOf)]);
  const scripts = fs.readdirSync(path.join(pageDir, 'js')).filter((name) => name.endsWith('.js'));
  for (const name of scripts) {
    assert.ok(listed.has(`js/${name}`), `js/${name} is in no list of page/files.json`);
  }
  assert.ok(vendorDir, 'BREVORA_PAGE_VENDOR_DIR must name the assembled vendor folder');
  for (const file of listed) {
    assert.ok(fs.existsSync(path.join(isVendor(file) ? vendorDir : pageDir, file)), file);
  }
});

test('each global that a script uses is provided by a script of the same document or worker', () => {
  // The document runs js/startup.js and then js/page.js; the render worker js/worker.js, which loads
  // js/worker-prism.js before it highlights.
  const realms = {
    document: ['js/startup.js', ...manifest.joined['js/page.js']],
    worker: [...manifest.joined['js/worker.js'], ...manifest.joined['js/worker-prism.js']],
  };
  assert.deepEqual(Object.keys(manifest.joined).sort(), ['js/page.js', 'js/worker-prism.js', 'js/worker.js']);
  for (const [realm, entries] of Object.entries(realms)) {
    const files = entries.map(fileOf);
    const own = files.filter((file) => !isVendor(file));
    const provided = new Set(own.flatMap((file) => directiveNames(read(file), 'exported')));
    entries.filter((entry) => typeof entry !== 'string').forEach((entry) => provided.add(entry.runsWhenCalled));
    const libraries = files.filter(isVendor).map(read).join('\n');
    for (const file of own) {
      for (const name of directiveNames(read(file), 'global')) {
        assert.ok(provided.has(name) || new RegExp(`\\b${name}\\b`).test(libraries),
          `${file} uses ${name}, which nothing in the ${realm} provides`);
      }
    }
  }
});

// What a listing's header and size column say: counts, sizes past MB, an archive's ratio, and that a listing cut
// short says so ("at least") rather than passing a guess off as the count.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');

const listing = require('../../page/js/listing-view.js');

test('sizes go on past MB, folders show their items and unknown sizes nothing', () => {
  const cases = [
    [{ kind: 'file', size: 0 }, '0 B'],
    [{ kind: 'file', size: 1023 }, '1023 B'],
    [{ kind: 'file', size: 1536 }, '1.5 KB'],
    [{ kind: 'file', size: 5 * 1024 ** 3 }, '5.0 GB'],
    [{ kind: 'file', size: 3 * 1024 ** 4 }, '3.0 TB'],
    [{ kind: 'file', size: -1 }, ''],
    [{ kind: 'folder', items: 1 }, '1 item'],
    [{ kind: 'folder', items: 12345 }, '12,345 items'],
    [{ kind: 'folder', items: 1000, more_items: true }, '1,000+ items'],
    [{ kind: 'folder', items: -1 }, ''],
  ];
  for (const [row, expected] of cases) {
    assert.equal(listing.sizeText(row), expected, JSON.stringify(row));
  }
});

test('a folder header counts folders and files and adds the total only when it came', () => {
  assert.equal(listing.folderSummary({ folders: 12, files: 340, total_size: 1288490189 }),
    '12 folders, 340 files, 1.2 GB');
  assert.equal(listing.folderSummary({ folders: 1, files: 1, total_size: -1 }), '1 folder, 1 file');
});

test('an archive header gives its ratio only for a complete count, and says how much more there is', () => {
  const complete = {
    entries: 1000000, complete: true, listed: 5000, size: 4096, packed: 1024, encrypted: 2, damage: '',
  };
  assert.equal(listing.archiveSummary(complete),
    '1,000,000 entries, 4.0 KB unpacked (25% packed), 2 entries encrypted');
  assert.deepEqual(listing.archiveNotices(complete), ['Showing the first 5,000 entries; 995,000 more']);

  const cut = { ...complete, entries: 468060, complete: false, encrypted: 0, damage: 'took too long' };
  assert.equal(listing.archiveSummary(cut), 'at least 468,060 entries, 4.0 KB unpacked');
  assert.deepEqual(listing.archiveNotices(cut), [
    'Showing the first 5,000 entries; at least 463,060 more', 'The listing stopped early: took too long']);
});

test('an entry\'s ratio shows only where the format keeps its packed size', () => {
  assert.equal(listing.ratioText({ size: 4000, packed: 1000 }), '25%');
  assert.equal(listing.ratioText({ size: 4000, packed: -1 }), '');
  assert.equal(listing.ratioText({ size: 0, packed: 20 }), '');
  assert.equal(listing.ratioText({ size: 100 }), '');
});

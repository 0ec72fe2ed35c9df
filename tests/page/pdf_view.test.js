// The PDF view's pure helpers: reading the layout from a record, where each page stands, which page the view is on,
// and how wide a page is drawn.
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');

const { parseLayout, pagePlaces, pageAt, pictureWidth } = require('../../page/js/pdf-view.js');

test('a layout is read only when every part of it is well formed', () => {
  const cases = [
    ['{"pages":2,"sizes":[[612,792],[792,612]]}', { pages: 2, sizes: 2, firstPage: '' }],
    ['{"pages":1,"sizes":[[612,792]],"first_page":"brevora://picture/","first_page_width":800}',
      { pages: 1, sizes: 1, firstPage: 'brevora://picture/' }],
    // A first page from anywhere else is never loaded.
    ['{"pages":1,"sizes":[[612,792]],"first_page":"http://example.org/x.png"}', { pages: 1, sizes: 1, firstPage: '' }],
    ['{"pages":100000,"sizes":[[612,792]]}', { pages: 100000, sizes: 1, firstPage: '' }],
    ['{"pages":1,"sizes":[[0,792]]}', null],
    ['{"pages":1,"sizes":[612]}', null],
    ['{"pages":"1","sizes":[]}', null],
    ['Error: not JSON', null],
  ];
  for (const [content, expected] of cases) {
    const layout = parseLayout(content);
    const seen = layout && { pages: layout.pages, sizes: layout.sizes.length, firstPage: layout.firstPage };
    assert.deepEqual(seen, expected, content);
  }
});

test('pages stand one below the other at the column width times the zoom, in their proportions', () => {
  const { places, height } = pagePlaces([[612, 792], [792, 612], [100, 20000]], 776, 1);
  assert.deepEqual(places.map((p) => p.width), [776, 776, 776]);
  assert.deepEqual(places.map((p) => p.height), [1004, 600, 155200]);
  assert.deepEqual(places.map((p) => p.top), [12, 1028, 1640]);
  assert.equal(height, 1640 + 155200 + 12);
  assert.equal(pagePlaces([[612, 792]], 776, 1.2).places[0].width, 931);
});

test('the current page is the one under the line a third down the view', () => {
  const { places } = pagePlaces(new Array(5).fill([612, 792]), 776, 1);
  const cases = [[0, 0], [827, 0], [828, 1], [1016 * 4, 4], [1e9, 4]];
  for (const [scrollTop, expected] of cases) {
    assert.equal(pageAt(places, scrollTop, 600), expected, `scrollTop ${scrollTop}`);
  }
  assert.equal(pageAt(pagePlaces([[612, 792]], 776, 1).places, 0, 600), 0);
});

test('pages are drawn at the screen scale, never wider than the helper draws', () => {
  assert.equal(pictureWidth(776, 1), 776);
  assert.equal(pictureWidth(776, 2), 1552);
  assert.equal(pictureWidth(7760, 2), 8192);
  assert.equal(pictureWidth(0, 1), 1);
});

// The player's time labels and the font grid's tile layout, which must agree with the tiles the font helper draws
// (rows of 64-pixel cells, eight rows a tile): a grid that asked for the wrong first glyph would skip or repeat
// glyphs as it scrolls.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');

const page = path.join(__dirname, '..', '..', 'page', 'js');
const { formatTime } = require(path.join(page, 'media-player.js'));
const { tileLayout } = require(path.join(page, 'font-view.js'));

test('times read as minutes and seconds, with hours only when there are some', () => {
  const cases = [[0, '0:00'], [5.9, '0:05'], [65, '1:05'], [3599, '59:59'], [3600, '1:00:00'], [3725, '1:02:05'],
    [NaN, '0:00'], [Infinity, '0:00'], [-3, '0:00']];
  for (const [seconds, text] of cases) {
    assert.equal(formatTime(seconds), text, String(seconds));
  }
});

test('the glyph grid is cut into tiles of whole rows that cover every glyph once', () => {
  const cases = [
    // width, glyphs -> columns, glyphs per tile, tiles
    [736, 6253, { columns: 11, perTile: 88, tiles: 72 }],
    [640, 88, { columns: 10, perTile: 80, tiles: 2 }],
    [30, 3, { columns: 1, perTile: 8, tiles: 1 }],
    [736, 0, { columns: 11, perTile: 88, tiles: 0 }],
    [736, 65535, { columns: 11, perTile: 88, tiles: 745 }],
  ];
  for (const [width, glyphs, layout] of cases) {
    assert.deepEqual(tileLayout(width, glyphs), layout, `${width} ${glyphs}`);
  }
});

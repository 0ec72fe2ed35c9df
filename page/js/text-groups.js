// Pure helpers of the text views: cutting a text into groups of whole lines and overlong lines into chunks, cutting
// Prism's HTML at the same ends, finding where the first screenful of a Markdown text may end, and cutting marked's
// tokens into pieces that are parsed and inserted one at a time. No DOM: the render worker loads this file too, and
// node requires it as it is.

/* exported textGroups */

const textGroups = (() => {
  // A group of the code view holds at most this many lines, and no more characters than this unless one line is
  // longer: small enough to lay out and highlight in a few milliseconds, large enough that 1 MiB makes a few hundred.
  const GROUP_MAX_LINES = 100;
  const GROUP_MAX_CHARS = 8192;

  // A line longer than LONG_LINE_CHARS is shown wrapped, in chunks of about WRAP_CHUNK_CHARS (see wrapChunkEnds).
  const LONG_LINE_CHARS = 10000;
  const WRAP_CHUNK_CHARS = 2048;

  // The first Markdown render covers at least this much text (a screenful of prose), and at most the larger bound.
  const MARKDOWN_FIRST_MIN_CHARS = 3072;
  const MARKDOWN_FIRST_MAX_CHARS = 8192;

  // A Markdown piece collects top-level blocks until their source reaches this size; longer lists, tables and block
  // quotes are cut into several of their own kind. Sanitising a piece's HTML is the page's largest share of the work,
  // and a piece of this size takes a few milliseconds of it.
  const MARKDOWN_PIECE_CHARS = 2048;

  // A block of raw HTML of more characters than this (one that no blank line ends, however long) is shown as its
  // source text: sanitising 600 KB of unclosed elements in one go held the page for seconds.
  const HTML_BLOCK_MAX_CHARS = 32768;

  // A paragraph of more characters than this is cut into paragraphs of about this size (see cutParagraph): the engine
  // lays out a paragraph all at once, and a megabyte of one held the page for over 100 ms, 100 KB of a word that has
  // to be broken as long.
  const PARAGRAPH_MAX_CHARS = 16384;

  // A table shows at most this many rows as a table; the rows after them follow as their own source text. A table of
  // tens of thousands of rows would take the engine a minute and more than a gigabyte to build and lay out.
  const TABLE_MAX_ROWS = 1000;

  // Offsets at which the groups of `text` end, in order; the last is text.length, and an empty text has none. A group
  // is whole lines (the last one may lack its line feed): at most maxLines of them and at most maxChars characters,
  // except that a single longer line makes a group of its own.
  function lineGroupEnds(text, maxLines = GROUP_MAX_LINES, maxChars = GROUP_MAX_CHARS) {
    const ends = [];
    let start = 0;
    while (start < text.length) {
      let end = start;
      let lines = 0;
      while (end < text.length && lines < maxLines) {
        const feed = text.indexOf('\n', end);
        const next = feed === -1 ? text.length : feed + 1;
        if (lines > 0 && next - start > maxChars) {
          break;
        }
        end = next;
        lines += 1;
      }
      ends.push(end);
      start = end;
    }
    return ends;
  }

  function tagEnd(html, start) {
    let quote = 0;
    for (let i = start + 1; i < html.length; i += 1) {
      const c = html.charCodeAt(i);
      if (quote !== 0) {
        if (c === quote) {
          quote = 0;
        }
      } else if (c === 34 || c === 39) {
        quote = c;
      } else if (c === 62) {
        return i + 1;
      }
    }
    return html.length;
  }

  // Cuts highlighted HTML (text with its & and < escaped, and elements around it, as Prism.highlight writes it) at
  // offsets of its text: piece i holds the text from ends[i - 1] (or 0) to ends[i], an ascending list whose last
  // entry is the text's length. Elements open at a cut are closed at the end of one piece and opened again, with the
  // same attributes, at the start of the next, so each piece is well formed and the pieces' texts together are the
  // whole text. The HTML may be given in parts, each whole elements and character references (Prism's HTML of one
  // top-level token): then the HTML of a whole file never has to exist at once; take() hands over the pieces
  // completed so far, and finish() the rest. A part given with the length of its text is taken as it is when no cut
  // falls in it, without reading its markup.
  function highlightedHtmlSplitter(ends) {
    let pieces = [];
    let taken = 0;
    const open = [];
    let current = [];
    let group = 0;
    let offset = 0;
    const add = (html, textLength = null) => {
      if (textLength !== null && (group === ends.length - 1 || offset + textLength < ends[group])) {
        current.push(html);
        offset += textLength;
        return;
      }
      let pieceStart = 0;
      let i = 0;
      const cut = (at) => {
        let closing = '';
        for (let k = open.length - 1; k >= 0; k -= 1) {
          closing += `</${/^<([A-Za-z0-9-]+)/.exec(open[k])[1]}>`;
        }
        current.push(html.slice(pieceStart, at), closing);
        pieces.push(current.join(''));
        current = [open.join('')];
        pieceStart = at;
        group += 1;
      };
      while (group < ends.length - 1 && offset >= ends[group]) {
        cut(0);
      }
      // Where the next tag and the next character reference begin (html.length for none), found once per part.
      let nextTag = -1;
      let nextReference = -1;
      while (i < html.length && group < ends.length - 1) {
        const c = html.charCodeAt(i);
        if (c === 60) {
          const end = tagEnd(html, i);
          if (html.charCodeAt(i + 1) === 47) {
            open.pop();
          } else {
            open.push(html.slice(i, end));
          }
          i = end;
          continue;
        }
        if (c === 38) {
          // A character reference stands for one character of the text.
          const semicolon = html.indexOf(';', i);
          i = semicolon === -1 ? html.length : semicolon + 1;
          offset += 1;
          while (group < ends.length - 1 && offset >= ends[group]) {
            cut(i);
          }
          continue;
        }
        // Plain text up to the next tag or reference: each character is one of the text's, cut where a group ends.
        if (nextTag < i) {
          nextTag = html.indexOf('<', i);
          nextTag = nextTag === -1 ? html.length : nextTag;
        }
        if (nextReference < i) {
          nextReference = html.indexOf('&', i);
          nextReference = nextReference === -1 ? html.length : nextReference;
        }
        const runEnd = Math.min(nextTag, nextReference);
        while (group < ends.length - 1 && ends[group] - offset <= runEnd - i) {
          i += ends[group] - offset;
          offset = ends[group];
          cut(i);
        }
        offset += runEnd - i;
        i = runEnd;
      }
      current.push(pieceStart === 0 ? html : html.slice(pieceStart));
    };
    const take = () => {
      const completed = pieces;
      taken += completed.length;
      pieces = [];
      return completed;
    };
    const finish = () => {
      pieces.push(current.join(''));
      while (taken + pieces.length < ends.length) {
        pieces.push('');
      }
      return pieces;
    };
    return { add, take, finish };
  }

  // Where the chunks of the line text.slice(start, end) end, when that line is too long to lay out at once (longer
  // than longLine characters); otherwise none. The engine takes seconds to lay out one line of a megabyte, so such a
  // line is shown wrapped at `columns` characters, in chunks that are laid out one at a time: each a whole number of
  // rows, about `chunk` characters, never ending between the two halves of a surrogate pair.
  function wrapChunkEnds(text, start, end, columns, longLine = LONG_LINE_CHARS, chunk = WRAP_CHUNK_CHARS) {
    if (end - start <= longLine) {
      return [];
    }
    const size = Math.max(columns, Math.floor(chunk / columns) * columns);
    const ends = [];
    let at = start;
    while (end - at > size) {
      let cut = at + size;
      const before = text.charCodeAt(cut - 1);
      if (before >= 0xd800 && before <= 0xdbff) {
        cut += 1;
      }
      ends.push(cut);
      at = cut;
    }
    ends.push(end);
    return ends;
  }

  // Blocks nested deeper than this are no document's: marked takes time and memory in proportion to the text times the
  // depth (each level is parsed again from the level above), a gigabyte for a megabyte of ever deeper quotes, and
  // seconds for a line of a few thousand list markers, each of which opens a list in the item before, whose render
  // the engine then takes a tenth of a second to lay out and to take down again.
  const NESTING_DEPTH_MAX = 64;

  // Whether a line of text opens more than maxDepth nested blocks: its block quote marks ('>') and list item markers
  // ('-', '+', '*', or a number and '.' or ')', each followed by blanks), spaces between them allowed.
  function nestingExceeds(text, maxDepth = NESTING_DEPTH_MAX) {
    const deep = new RegExp(`^ {0,3}(?:> ?|(?:[-+*]|\\d{1,9}[.)])[ \\t]+){${maxDepth + 1}}`, 'm');
    return deep.test(text);
  }

  const FENCE = /^ {0,3}(`{3,}|~{3,})([^\n]*)$/;

  // Where the first render of a Markdown text ends: the end of the first blank line at or after minChars that lies
  // outside fenced code, or else the end of the last line before maxChars (maxChars itself when the text holds no
  // line feed there). A text no longer than maxChars is taken whole. The pieces of text before and after the cut may
  // render differently from the whole (a reference defined further down, a cut list); the complete render replaces
  // this one.
  function markdownFirstCut(text, minChars = MARKDOWN_FIRST_MIN_CHARS, maxChars = MARKDOWN_FIRST_MAX_CHARS) {
    if (text.length <= maxChars) {
      return text.length;
    }
    let fence = null;
    let lastLineEnd = 0;
    let start = 0;
    while (start < maxChars) {
      const feed = text.indexOf('\n', start);
      if (feed === -1 || feed + 1 > maxChars) {
        break;
      }
      const line = text.slice(start, feed);
      const marker = FENCE.exec(line);
      if (fence === null && marker) {
        fence = marker[1];
      } else if (fence !== null && marker && marker[1][0] === fence[0] && marker[1].length >= fence.length
                 && marker[2].trim() === '') {
        fence = null;
      } else if (fence === null && start >= minChars && line.trim() === '') {
        return feed + 1;
      }
      lastLineEnd = feed + 1;
      start = feed + 1;
    }
    return lastLineEnd > 0 ? lastLineEnd : maxChars;
  }

  function rawLength(tokens) {
    let total = 0;
    for (const token of tokens) {
      total += token.raw ? token.raw.length : 0;
    }
    return total;
  }

  function chunksBySize(items, size, lengthOf) {
    const chunks = [];
    let chunk = [];
    let length = 0;
    for (const item of items) {
      if (chunk.length > 0 && length + lengthOf(item) > size) {
        chunks.push(chunk);
        chunk = [];
        length = 0;
      }
      chunk.push(item);
      length += lengthOf(item);
    }
    if (chunk.length > 0) {
      chunks.push(chunk);
    }
    return chunks;
  }

  // The source lines of a table's rows, as the file has them; rebuilt from the cells if the lines do not match them.
  function tableRowLines(token) {
    const lines = token.raw.replace(/\n+$/, '').split('\n').slice(2);
    return lines.length === token.rows.length ? lines
      : token.rows.map((row) => `| ${row.map((cell) => cell.text).join(' | ')} |`);
  }

  // Where `text` may be cut so that its first part holds at most `limit` characters: after its last blank within
  // them; without one, 0 when needsBlank, else at the limit itself (never inside a surrogate pair).
  function paragraphCutAt(text, limit, needsBlank) {
    const blank = Math.max(text.lastIndexOf(' ', limit - 1), text.lastIndexOf('\n', limit - 1));
    if (blank >= 0 || needsBlank) {
      return blank + 1;
    }
    const code = text.charCodeAt(limit - 1);
    return code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit;
  }

  // A long paragraph cut into paragraphs of about `size` characters of source: between its inline tokens, or inside a
  // plain text token, after a blank (in a word longer than a cut, anywhere). Every cut but the last is marked
  // continues, which the page shows without the space below a paragraph, so that the text runs on at the next line.
  function cutParagraph(token, size) {
    const parts = [];
    let part = [];
    let length = 0;
    const flush = () => {
      if (part.length > 0) {
        const raw = part.map((inline) => inline.raw).join('');
        parts.push({ type: 'paragraph', raw, text: raw, tokens: part, continues: true });
        part = [];
        length = 0;
      }
    };
    for (let inline of token.tokens) {
      while (length + inline.raw.length > size) {
        if (inline.type !== 'text' || inline.tokens || inline.raw !== inline.text) {
          flush();
          break;
        }
        const at = length < size ? paragraphCutAt(inline.raw, size - length, length > 0) : 0;
        if (at > 0) {
          const head = inline.raw.slice(0, at);
          const tail = inline.raw.slice(at);
          part.push({ ...inline, raw: head, text: head });
          inline = { ...inline, raw: tail, text: tail };
        }
        flush();
      }
      part.push(inline);
      length += inline.raw.length;
    }
    flush();
    parts[parts.length - 1].continues = false;
    return parts;
  }

  // A long list, table or block quote cut into several tokens of its own kind, each about `size` characters of
  // source. A list keeps its numbering (each cut starts where the last ended); a table keeps its header in the first
  // cut only, and the later cuts are marked with continued so that the caller drops their header row. A table of
  // more than maxRows rows keeps its first maxRows as a table; the rest come as tokens of the type 'table-text' that
  // hold their source lines in raw, the first of them with the table's row count in rows. A block of raw HTML longer
  // than maxHtml comes as tokens of the type 'html-text' holding its source lines, the first with the block's length
  // in length. A paragraph of more than maxParagraph characters is cut by cutParagraph. Any other token comes back
  // alone.
  function cutLongBlock(token, size, maxRows = TABLE_MAX_ROWS, maxHtml = HTML_BLOCK_MAX_CHARS,
    maxParagraph = PARAGRAPH_MAX_CHARS) {
    if (!token.raw || token.raw.length <= size) {
      return [token];
    }
    if (token.type === 'paragraph' && token.tokens && token.raw.length > maxParagraph) {
      return cutParagraph(token, maxParagraph);
    }
    if (token.type === 'html' && token.block && token.raw.length > maxHtml) {
      return chunksBySize(token.raw.split(/(?<=\n)/), size, (line) => line.length).map((lines, index) => (
        { type: 'html-text', raw: lines.join(''), length: index === 0 ? token.raw.length : 0 }));
    }
    if (token.type === 'list' && token.items.length > 1) {
      let offset = 0;
      return chunksBySize(token.items, size, (item) => item.raw.length).map((items) => {
        const start = token.ordered ? token.start + offset : token.start;
        offset += items.length;
        return { ...token, items, start, raw: items.map((item) => item.raw).join('') };
      });
    }
    if (token.type === 'table' && token.rows.length > 1) {
      const rowLength = (row) => row.reduce((sum, cell) => sum + cell.text.length + 3, 1);
      const cuts = chunksBySize(token.rows.slice(0, maxRows), size, rowLength).map((rows, index) => (
        { ...token, rows, continued: index > 0, raw: ' '.repeat(rows.reduce((sum, row) => sum + rowLength(row), 0)) }));
      if (token.rows.length > maxRows) {
        const rest = tableRowLines(token).slice(maxRows);
        chunksBySize(rest, size, (line) => line.length + 1).forEach((lines, index) => {
          cuts.push({ type: 'table-text', raw: `${lines.join('\n')}\n`, rows: index === 0 ? token.rows.length : 0 });
        });
      }
      return cuts;
    }
    if (token.type === 'blockquote' && token.tokens.length > 1) {
      return chunksBySize(token.tokens, size, (child) => (child.raw ? child.raw.length : 0)).map((tokens) => (
        { ...token, tokens, raw: tokens.map((child) => child.raw || '').join('') }));
    }
    return [token];
  }

  // marked's top-level tokens cut into pieces of about `size` characters of source, so that each piece is parsed,
  // sanitised and laid out on its own. Parsing the pieces one after the other gives what parsing all tokens at once
  // gives, except where a long list, table, block quote or paragraph is cut (see cutLongBlock): the parser keeps no
  // state from one top-level token to the next, apart from joining neighbouring text tokens, which are never
  // separated.
  function markdownPieces(tokens, size = MARKDOWN_PIECE_CHARS) {
    const pieces = [];
    let piece = [];
    let length = 0;
    const flush = () => {
      if (piece.length > 0) {
        pieces.push(piece);
        piece = [];
        length = 0;
      }
    };
    for (const token of tokens) {
      for (const part of cutLongBlock(token, size)) {
        const partLength = part.raw ? part.raw.length : 0;
        const joinsText = part.type === 'text' && piece.length > 0 && piece[piece.length - 1].type === 'text';
        if (!joinsText && piece.length > 0 && length + partLength > size) {
          flush();
        }
        piece.push(part);
        length += partLength;
      }
    }
    flush();
    return pieces;
  }

  return {
    GROUP_MAX_LINES,
    GROUP_MAX_CHARS,
    lineGroupEnds,
    LONG_LINE_CHARS,
    highlightedHtmlSplitter,
    wrapChunkEnds,
    markdownFirstCut,
    nestingExceeds,
    markdownPieces,
    cutLongBlock,
    TABLE_MAX_ROWS,
    HTML_BLOCK_MAX_CHARS,
    PARAGRAPH_MAX_CHARS,
    rawLength,
  };
})();

if (typeof module !== 'undefined') {
  module.exports = textGroups;
}

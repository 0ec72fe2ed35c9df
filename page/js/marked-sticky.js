// marked matches each of its rules against the whole rest of the document. JavaScriptCore runs many of these
// ^-anchored patterns by trying every position of the subject (the start anchor fails at each one, but only after
// the attempt), so one rule costs time in proportion to the rest of the text and a Markdown file of many blocks takes
// quadratic time: minutes for 1 MB, with the page frozen. The sticky flag confines the attempt to where the anchor
// could match anyway, so every rule whose branches all begin with ^ (and that is neither global nor multi-line) is
// swapped for the same pattern with that flag. Matches, captures and options stay exactly as marked defines them.

/* global marked */
/* exported regexSource */

// Reading a regular expression's source, here and in the render worker's faster Prism patterns (prism-fast-paths.js).
const regexSource = {
  // The index of the last character of the escape or the character class that begins at i, or i itself.
  atomEnd(source, i) {
    if (source[i] === '\\') {
      return i + 1;
    }
    if (source[i] !== '[') {
      return i;
    }
    let end = i + 1;
    for (; end < source.length && source[end] !== ']'; end += 1) {
      if (source[end] === '\\') {
        end += 1;
      }
    }
    return end;
  },
};

(function makeAnchoredRulesSticky() {
  class StickyRule extends RegExp {
    exec(text) {
      this.lastIndex = 0;
      return super.exec(text);
    }
  }

  function everyBranchAnchored(source) {
    let depth = 0;
    let branchStart = true;
    for (let i = 0; i < source.length; i = regexSource.atomEnd(source, i) + 1) {
      const c = source[i];
      if (branchStart && c !== '^') {
        return false;
      }
      branchStart = false;
      if (c === '(') {
        depth += 1;
      } else if (c === ')') {
        depth -= 1;
      } else if (c === '|' && depth === 0) {
        branchStart = true;
      }
    }
    return !branchStart;
  }

  // A setext heading's text runs from the start up to its underline, and stops before a line that is blank or begins
  // another block, as the rule's own lookaheads say. The rule tries its seven lookaheads at every line and its
  // underline at every character; JavaScriptCore does so slowly enough that trying it on each paragraph of a
  // megabyte of Markdown took 2 of the 2.5 seconds of lexing it. Most paragraphs have no underline: where no line
  // before the text would stop is one, the rule cannot match, and it is not tried.
  const UNDERLINE = / {0,3}(?:=+|-+) *(?:\n|$)/y;

  class SetextHeadingRule extends StickyRule {
    exec(text) {
      for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
        UNDERLINE.lastIndex = at + 1;
        if (UNDERLINE.test(text)) {
          return super.exec(text);
        }
        this.stop.lastIndex = at + 1;
        if (this.stop.test(text)) {
          return null;
        }
      }
      return null;
    }
  }

  // The lookaheads of a setext heading rule of the form ^(?!S)((?:.|\n(?!\s*?\n|S))+?)\n {0,3}(=+|-+) *(?:\n+|$):
  // S, which stops the text at a line that begins another block; null for a rule of any other form.
  function setextStops(source) {
    const prefix = '^(?!';
    if (!source.startsWith(prefix)) {
      return null;
    }
    let depth = 1;
    let i = prefix.length;
    for (; i < source.length && depth > 0; i = regexSource.atomEnd(source, i) + 1) {
      if (source[i] === '(') {
        depth += 1;
      } else if (source[i] === ')') {
        depth -= 1;
      }
    }
    const stops = source.slice(prefix.length, i - 1);
    const expected = `^(?!${stops})((?:.|\\n(?!\\s*?\\n|${stops}))+?)\\n {0,3}(=+|-+) *(?:\\n+|$)`;
    return source === expected ? stops : null;
  }

  // The rule sets of marked's default options (GitHub-flavoured, without line breaks for single newlines, not
  // pedantic), which are the only ones that ever run here.
  const { block, inline } = marked.Lexer.rules;
  for (const variant of [block.gfm, inline.gfm]) {
    for (const [name, rule] of Object.entries(variant)) {
      if (rule instanceof RegExp && !/[gmy]/.test(rule.flags) && everyBranchAnchored(rule.source)) {
        const stops = name === 'lheading' ? setextStops(rule.source) : null;
        if (stops === null) {
          variant[name] = new StickyRule(rule.source, `${rule.flags}y`);
        } else {
          variant[name] = new SetextHeadingRule(rule.source, `${rule.flags}y`);
          variant[name].stop = new RegExp(`\\s*?\\n|${stops}`, 'y');
        }
      }
    }
  }
}());

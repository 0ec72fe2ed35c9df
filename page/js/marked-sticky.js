// marked matches each of its rules against the whole rest of the document. JavaScriptCore runs many of these
// ^-anchored patterns by trying every position of the subject (the start anchor fails at each one, but only after
// the attempt), so one rule costs time in proportion to the rest of the text and a Markdown file of many blocks takes
// quadratic time: minutes for 1 MB, with the page frozen. The sticky flag confines the attempt to where the anchor
// could match anyway, so every rule whose branches all begin with ^ (and that is neither global nor multi-line) is
// swapped for the same pattern with that flag. Matches, captures and options stay exactly as marked defines them.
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
    for (let i = 0; i < source.length; i += 1) {
      const c = source[i];
      if (branchStart && c !== '^') {
        return false;
      }
      branchStart = false;
      if (c === '\\') {
        i += 1;
      } else if (c === '[') {
        for (i += 1; i < source.length && source[i] !== ']'; i += 1) {
          if (source[i] === '\\') {
            i += 1;
          }
        }
      } else if (c === '(') {
        depth += 1;
      } else if (c === ')') {
        depth -= 1;
      } else if (c === '|' && depth === 0) {
        branchStart = true;
      }
    }
    return !branchStart;
  }

  for (const group of Object.values(marked.Lexer.rules)) {
    for (const variant of Object.values(group)) {
      for (const [name, rule] of Object.entries(variant)) {
        if (rule instanceof RegExp && !/[gmy]/.test(rule.flags) && everyBranchAnchored(rule.source)) {
          variant[name] = new StickyRule(rule.source, `${rule.flags}y`);
        }
      }
    }
  }
}());

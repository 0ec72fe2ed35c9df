// Faster forms of the grammar patterns that cost JavaScriptCore the most time, for the render worker. Each is
// exact: it matches what Prism's own pattern matches, with the same captures, and the node tests compare the tokens
// with those of Prism loaded alone. A pattern that is not found in the form known here (another build of Prism) is
// left as it is. js/worker-prism.js holds this file after Prism (page/files.json); the worker applies them again
// after it runs the component of one of FAST_PATH_LANGUAGES (TypeScript builds on JavaScript's grammar). Applied
// again to patterns already rewritten, they change nothing.

/* global Prism, regexSource */
/* exported prismFastPaths */

const prismFastPaths = (() => {
  // The grammars that hold the patterns rewritten here: JavaScript and the one built on it (a copy of its grammar that
  // shares its patterns). Others that highlight JavaScript, such as HTML's scripts, use its grammar itself. Looking
  // through every grammar for them would delay the first highlighted screen.
  const FAST_PATH_LANGUAGES = ['javascript', 'typescript'];

  function applyPrismFastPaths() {
    // JavaScriptCore's regular-expression engine pays for each pass through a group of alternatives, so a loop such as
    // (?:[^{}]|\{…\})+ pays for every character it takes one at a time, as the pattern for the interpolations of a
    // template string does. Such a run of characters is taken at once, as one atomic step, (?=([^{}]+))\N: the
    // longest run, never given back in part. Only in loops where
    // no other alternative and nothing after the loop can begin with a character of the run, for then a shorter run
    // could never lead to a match either: the result is the same, and a text on which the pattern fails costs no
    // more. '#' in a replacement stands for the number of the group it opens.
    const RUN_REWRITES = [
      {
        path: ['javascript', 'template-string'],
        rewrites: [
          [String.raw`(?:[^{}]|`, String.raw`(?:(?=([^{}]+))\#|`],
          [String.raw`|(?!\$\{)[^\\` + '`])*`', String.raw`|(?=([^\\` + '`' + String.raw`$]+))\#|\$(?!\{))*` + '`'],
        ],
      },
      {
        path: ['javascript', 'template-string', 'inside', 'interpolation'],
        rewrites: [[String.raw`(?:[^{}]|`, String.raw`(?:(?=([^{}]+))\#|`]],
      },
      ...[0, 2, 3].map((index) => ({
        path: ['javascript', 'parameter', index],
        rewrites: [[String.raw`(?:[^()\s]|\s+(?![\s)])|\([^()]*\))+(?=\s*\)`,
          String.raw`(?:(?=([^()\s]+))\#|\s+(?![\s)])|\([^()]*\))+(?=\s*\)`]],
      })),
    ];

    // A character of a JavaScript name after its first, as the JavaScript grammar writes it,
    // (?:(?!\s)[$\w\xA0-\uFFFF]), is a group of its own per character; the same characters as one class. Exact
    // wherever it stands.
    const NAME_CHARACTER = String.raw`(?:(?!\s)[$\w\xA0-\uFFFF])`;
    const NAME_CHARACTER_CLASS = String.raw`[$\w\xA1-\u167F\u1681-\u1FFF\u200B-\u2027\u202A-\u202E\u2030-\u205E`
      + String.raw`\u2060-\u2FFF\u3001-\uFEFE\uFF00-\uFFFF]`;

    // How many capturing groups open in source before index end.
    function capturingGroupsBefore(source, end) {
      let groups = 0;
      for (let i = 0; i < end; i = regexSource.atomEnd(source, i) + 1) {
        if (source[i] === '(' && (source[i + 1] !== '?' || (source[i + 2] === '<' && !'=!'.includes(source[i + 3])))) {
          groups += 1;
        }
      }
      return groups;
    }

    // The source with every fragment of each [fragment, replacement] replaced, or null when one is not there.
    function rewrittenSource(source, rewrites) {
      let result = source;
      for (const [fragment, replacement] of rewrites) {
        let at = result.indexOf(fragment);
        if (at === -1) {
          return null;
        }
        while (at !== -1) {
          const piece = replacement.replace('#', String(capturingGroupsBefore(result, at) + 1));
          result = result.slice(0, at) + piece + result.slice(at + fragment.length);
          at = result.indexOf(fragment, at + piece.length);
        }
      }
      return result;
    }

    function entryAt(path) {
      let entry = Prism.languages;
      for (const key of path) {
        entry = entry?.[key];
      }
      return entry;
    }

    // Faster patterns by the pattern they stand for: grammars that build on JavaScript share its patterns.
    const faster = new Map();
    for (const { path, rewrites } of RUN_REWRITES) {
      const pattern = entryAt(path)?.pattern;
      if (pattern instanceof RegExp && !faster.has(pattern)) {
        const source = rewrittenSource(pattern.source, rewrites);
        if (source !== null) {
          faster.set(pattern, new RegExp(source, pattern.flags));
        }
      }
    }

    const visited = new Set();
    const visit = (grammar) => {
      if (grammar === null || typeof grammar !== 'object' || visited.has(grammar)) {
        return;
      }
      visited.add(grammar);
      for (const [key, value] of Object.entries(grammar)) {
        const entries = Array.isArray(value) ? value : [value];
        entries.forEach((entry, index) => {
          const holder = entry instanceof RegExp ? null : entry;
          let pattern = holder === null ? entry : holder?.pattern;
          if (!(pattern instanceof RegExp)) {
            visit(key === 'rest' ? value : null);
            return;
          }
          pattern = faster.get(pattern) ?? pattern;
          if (pattern.source.includes(NAME_CHARACTER) && !/[uv]/.test(pattern.flags)) {
            pattern = new RegExp(pattern.source.split(NAME_CHARACTER).join(NAME_CHARACTER_CLASS), pattern.flags);
          }
          if (holder === null) {
            if (Array.isArray(value)) {
              value[index] = pattern;
            } else {
              grammar[key] = pattern;
            }
          } else {
            holder.pattern = pattern;
            visit(holder.inside);
          }
        });
      }
    };
    FAST_PATH_LANGUAGES.forEach((language) => visit(Prism.languages[language]));
  }

  return { FAST_PATH_LANGUAGES, applyPrismFastPaths };
})();

prismFastPaths.applyPrismFastPaths();

// ESLint's recommended rules over the page's scripts, the bridge that the native side injects and the page's node
// tests. scripts/lint installs the pinned packages of this folder into the build tree and runs ESLint from the
// project's root with a copy of this file, so the patterns below are relative to the root.
import fs from 'node:fs';
import path from 'node:path';
import js from '@eslint/js';
import globals from 'globals';

const pageScripts = 'page/js';

// The page's scripts are classic scripts that the build joins into the document's script and the worker's: the
// top-level names of one file are globals to the others. A declaration at the start of a line is a top-level one.
function pageTopLevelNames() {
  const declaration = /^(?:async\s+)?(function\*?|const|let|var|class)\s+([\w$]+)/gm;
  const names = {};
  for (const entry of fs.readdirSync(pageScripts, { recursive: true })) {
    if (!entry.endsWith('.js')) continue;
    const source = fs.readFileSync(path.join(pageScripts, entry), 'utf8');
    for (const [, kind, name] of source.matchAll(declaration)) {
      names[name] = kind === 'let' || kind === 'var' ? 'writable' : 'readonly';
    }
  }
  return names;
}

// What the page's libraries and the tables the build generates beside them declare.
const vendorNames = {
  DOMPurify: 'readonly',
  marked: 'readonly',
  Prism: 'readonly',
  PRISM_COMPONENTS: 'readonly',
  PRISM_LANGUAGE_CHAINS: 'readonly',
  PRISM_LANGUAGE_IDS: 'readonly',
};

export default [
  js.configs.recommended,
  {
    files: [`${pageScripts}/**/*.js`],
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.browser,
        ...globals.worker,
        ...vendorNames,
        ...pageTopLevelNames(),
        // Scripts that node's tests load as well export their functions when `module` exists.
        module: 'readonly',
      },
    },
    rules: {
      // A top-level name is used by the scripts joined after it.
      'no-unused-vars': ['error', { vars: 'local' }],
      'no-redeclare': ['error', { builtinGlobals: false }],
    },
  },
  {
    files: ['src/shell/bridge.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    files: ['tests/page/**/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
];

// The render worker's highlighting: Prism, loaded when a job first highlights, and the code view's job, which
// highlights the whole text and sends its groups' HTML as it is written.

/* global PRISM_COMPONENTS, PRISM_LANGUAGE_CHAINS, Prism, prismFastPaths, textGroups, workerOutput */
/* exported workerHighlighting */

const workerHighlighting = (() => {
  // Prism loads when a job first highlights: a Markdown view's first screen, which highlights its code once it is on
  // screen, does not wait for it. Of its language components, only those of the languages highlighted run, each the
  // first time one of its languages comes (PRISM_COMPONENTS, PRISM_LANGUAGE_CHAINS).
  let prismLoaded = false;
  const prismComponentsRun = new Set();

  function loadPrism(language) {
    loadPrismBase();
    const chain = Object.hasOwn(PRISM_LANGUAGE_CHAINS, language) ? PRISM_LANGUAGE_CHAINS[language] : [];
    const toRun = chain.filter((component) => !prismComponentsRun.has(component));
    for (const component of toRun) {
      prismComponentsRun.add(component);
      PRISM_COMPONENTS[component]();
    }
    if (toRun.some((component) => prismFastPaths.FAST_PATH_LANGUAGES.includes(component))) {
      prismFastPaths.applyPrismFastPaths();
    }
  }

  function loadPrismBase() {
    if (prismLoaded) {
      return;
    }
    prismLoaded = true;
    self.Prism = { disableWorkerMessageHandler: true };
    importScripts('worker-prism.js');
    // Prism writes a no-break space as a plain one; the view keeps the file's own characters, so that what is copied
    // from it is the file's text. In place: each token is written once and then let go, so its tree is not copied.
    Prism.util.encode = function encode(tokens) {
      if (tokens instanceof Prism.Token) {
        tokens.content = encode(tokens.content);
        return tokens;
      }
      if (Array.isArray(tokens)) {
        for (let i = 0; i < tokens.length; i += 1) {
          tokens[i] = encode(tokens[i]);
        }
        return tokens;
      }
      return tokens.replace(/&/g, '&amp;').replace(/</g, '&lt;');
    };
  }

  function highlight(text, language) {
    loadPrism(language);
    return Prism.highlight(text, Prism.languages[language], language);
  }

  // The length of the text that a token (or a string of text) stands for.
  function textLength(token) {
    if (typeof token === 'string') {
      return token.length;
    }
    if (Array.isArray(token)) {
      let length = 0;
      for (const part of token) {
        length += textLength(part);
      }
      return length;
    }
    return textLength(token.content);
  }

  // Highlights the whole text, for comments and strings may run over many lines, but writes and cuts the HTML one
  // top-level token at a time, letting go of each token once written: the HTML of the whole file as one string, and
  // the escaped copy of every token that Prism.highlight makes, took hundreds of MB for a megabyte of dense code.
  // The groups come out as splitting Prism.highlight's HTML would give them.
  function highlightCode({ text, language, ends }) {
    loadPrism(language);
    // The first group alone first, so that the first screen does not wait for the whole file.
    if (ends.length > 1) {
      const first = highlight(text.slice(0, ends[0]), language);
      // Tokenizing a megabyte as dense as that costs this worker hundreds of MB before the budget below can tell.
      if (workerOutput.explodes(first, ends[0])) {
        self.postMessage({ type: 'too-large' });
        return;
      }
      self.postMessage({ type: 'code-groups', from: 0, html: [first], done: false });
    }
    const env = { code: text, grammar: Prism.languages[language], language };
    Prism.hooks.run('before-tokenize', env);
    env.tokens = Prism.tokenize(env.code, env.grammar);
    Prism.hooks.run('after-tokenize', env);
    const { tokens } = env;
    const budget = workerOutput.htmlBudget(text.length);
    const splitter = textGroups.highlightedHtmlSplitter(ends);
    let total = 0;
    let sent = 0;
    let from = 0;
    for (let i = 0; i < tokens.length; i += 1) {
      const length = textLength(tokens[i]);
      const html = Prism.Token.stringify(Prism.util.encode(tokens[i]), language);
      tokens[i] = null;
      total += html.length;
      if (total > budget) {
        self.postMessage({ type: 'too-large' });
        return;
      }
      splitter.add(html, length);
      // Completed groups go as they are written: the worker need not hold the HTML of the whole file.
      if (total - sent >= workerOutput.BATCH_CHARS) {
        const completed = splitter.take();
        if (completed.length > 0) {
          self.postMessage({ type: 'code-groups', from, html: completed, done: false });
          from += completed.length;
          sent = total;
        }
      }
    }
    workerOutput.postBatches('code-groups', splitter.finish(), from);
  }

  return { loadPrism, loadPrismBase, highlight, highlightCode };
})();

// What a Markdown file's HTML may keep. The file is untrusted: sanitizeMarkdown hands back nodes, which are inserted
// as they are; parsing the cleaned HTML a second time could turn markup judged harmless into markup that is not.
//
// A preview is read-only and must not tell anyone that the file was opened: what survives is what a rendered README
// needs (headings, tables, task lists, details, kbd, sup and sub, images, links, code), without anything that lets
// the file restyle or imitate the program (style, forms and their controls, dialogs), play media, or load from
// elsewhere. Images beside the file are shown through the program; images from the web are held back, visibly.

/* global DOMPurify, loadDOMPurify */
/* exported sanitizer */

const sanitizer = (() => {
  // Where the native side serves the images that a document names from the disk: this prefix, then the image's
  // source exactly as the document wrote it, as one escaped path segment.
  const LOCAL_IMAGE_PREFIX = 'brevora://local-image/';
  // Most images a document shows from the disk (the native side's own limit of files is the same): each one is
  // answered, copied and decoded on its own, so the same picture named ten thousand times would be ten thousand
  // loads. The rest are placeholders.
  const LOCAL_IMAGE_LIMIT = 64;

  // What one rendering of a document may still show from the disk. A long document is sanitised in parts, which
  // share one budget; its first screenful, rendered again with the whole, has one of its own.
  function localImageBudget() {
    return { left: LOCAL_IMAGE_LIMIT };
  }

  // A picture stored inside the previewed office document: the document helper writes its source as this mark and
  // the part's name, and the native side serves it under DOCUMENT_PICTURE_PREFIX, the name escaped as one segment.
  const DOCUMENT_PART_MARK = '#part:';
  const DOCUMENT_PICTURE_PREFIX = 'brevora://document-picture/';

  const PURIFY_CONFIG = {
    RETURN_DOM_FRAGMENT: true,
    // HTML only: inline SVG and MathML carry their own ways to load and restyle, and READMEs do not use them.
    USE_PROFILES: { html: true },
    FORBID_TAGS: ['style', 'form', 'button', 'select', 'option', 'optgroup', 'textarea', 'datalist', 'output',
      'fieldset', 'legend', 'label', 'dialog', 'video', 'audio', 'source', 'track'],
    FORBID_ATTR: ['style', 'srcset', 'sizes', 'background', 'poster', 'autoplay', 'crossorigin', 'integrity',
      'action', 'formaction', 'method', 'enctype', 'popover', 'popovertarget', 'popovertargetaction', 'command',
      'commandfor'],
    // data-* attributes would steer the page's libraries (Prism loads a pre's data-src, for one).
    ALLOW_DATA_ATTR: false,
    // DOMPurify's own pattern of allowed URLs, with file: added for images on this computer, which
    // showImagesForPreview has the program serve.
    ALLOWED_URI_REGEXP: new RegExp('^(?:(?:(?:f|ht)tps?|file|mailto|tel|callto|sms|cid|xmpp|matrix):'
      + '|[^a-z]|[a-z+.\\-]+(?:[^a-z+.\\-:]|$))', 'i'),
  };

  // What an image source names, as a URL parser reads it: { kind: 'part', part } for a picture of the previewed
  // document; { kind: 'inline' } for a data: URL, which carries its own
  // bytes; { kind: 'local' } for a relative path, an absolute path or a file: URL on this computer; otherwise
  // { kind: 'remote', host } with the host (or, without one, the scheme) that the image would come from.
  function imageSourceOf(src) {
    // Leading and trailing spaces and control characters go, and tabs and line breaks anywhere, as URL parsing does.
    // eslint-disable-next-line no-control-regex
    const text = String(src).replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
    if (text.startsWith(DOCUMENT_PART_MARK)) {
      return { kind: 'part', part: text.slice(DOCUMENT_PART_MARK.length) };
    }
    const scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(text);
    if (!scheme) {
      if (text.startsWith('//') || text.startsWith('\\\\') || text.startsWith('/\\') || text.startsWith('\\/')) {
        return { kind: 'remote', host: hostOf(`http:${text}`) };
      }
      return { kind: 'local' };
    }
    const name = scheme[1].toLowerCase();
    if (name === 'data') {
      return { kind: 'inline' };
    }
    if (name === 'file') {
      const host = hostOf(text);
      return host === '' || host === 'localhost' ? { kind: 'local' } : { kind: 'remote', host };
    }
    return { kind: 'remote', host: hostOf(text) || name };
  }

  function hostOf(url) {
    try {
      return new URL(url).hostname;
    } catch {
      return '';
    }
  }

  // The address under which the native side serves the local image src. A query or fragment names no other file
  // (the native side drops them too), so it is left out: a document that names one file many times, each with a
  // query of its own, asks for one address, which the web view loads once.
  function localImageAddress(src) {
    const path = String(src).split(/[?#]/, 1)[0];
    return LOCAL_IMAGE_PREFIX + encodeURIComponent(path);
  }

  // A small inline note in place of an image that is not shown: its alt text, then why; its source as a tooltip.
  function imagePlaceholder(img, src, note) {
    const placeholder = document.createElement('span');
    placeholder.className = 'image-placeholder';
    placeholder.title = src;
    const alt = img.getAttribute('alt');
    if (alt) {
      const altText = document.createElement('span');
      altText.className = 'image-placeholder-alt';
      altText.textContent = alt;
      placeholder.append(altText, ' ');
    }
    const noteText = document.createElement('span');
    noteText.className = 'image-placeholder-note';
    noteText.textContent = note;
    placeholder.append(noteText);
    return placeholder;
  }

  function showImagesForPreview(fragment, budget) {
    for (const img of fragment.querySelectorAll('img')) {
      const src = img.getAttribute('src');
      if (src === null || src.trim() === '') {
        continue;
      }
      const source = imageSourceOf(src);
      if (source.kind === 'remote') {
        img.replaceWith(imagePlaceholder(img, src, `image from ${source.host} not loaded`));
      } else if ((source.kind === 'local' || source.kind === 'part') && budget.left <= 0) {
        img.replaceWith(imagePlaceholder(img, src, `image ${src} not shown: over ${LOCAL_IMAGE_LIMIT} images`));
      } else if (source.kind === 'part') {
        // Each picture is read out of the document by a helper of its own: only those near the screen are asked for,
        // and no more of them than of a Markdown file's pictures.
        budget.left -= 1;
        img.setAttribute('loading', 'lazy');
        img.addEventListener('error', () => {
          img.replaceWith(imagePlaceholder(img, src, 'picture not shown'));
        }, { once: true });
        img.setAttribute('src', DOCUMENT_PICTURE_PREFIX + encodeURIComponent(source.part));
      } else if (source.kind === 'local') {
        budget.left -= 1;
        img.addEventListener('error', () => {
          img.replaceWith(imagePlaceholder(img, src, `image ${src} not shown`));
        }, { once: true });
        img.setAttribute('src', localImageAddress(src));
      }
    }
  }

  // What marked and the render worker write from Markdown that holds no raw HTML: these elements with these
  // attributes, no others.
  const MARKED_MARKUP = {
    A: ['href', 'title'], BLOCKQUOTE: [], BR: [], CODE: ['class'], DEL: [], EM: [], H1: [], H2: [], H3: [], H4: [],
    H5: [], H6: [], HR: [], IMG: ['src', 'alt', 'title'], INPUT: ['type', 'checked', 'disabled'], LI: [],
    OL: ['start'], P: ['class'], PRE: [], STRONG: [], TABLE: [], TBODY: [], TD: ['align'], TH: ['align'], THEAD: [],
    TR: [], UL: [],
  };
  // Attributes whose value is free text; DOMPurify checks every other value with its URL pattern, after taking out
  // these white-space characters.
  const FREE_TEXT_ATTRIBUTES = ['alt', 'title', 'class'];
  // eslint-disable-next-line no-control-regex
  const URL_WHITESPACE = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;

  // The nodes of html when it holds only what marked writes from Markdown (see MARKED_MARKUP), every value passing
  // the same checks that DOMPurify would make; otherwise null. Such HTML is what DOMPurify would hand back unchanged,
  // and checking it is a small part of DOMPurify's work, which was most of the page's work on a large file. Parsed
  // into a document of its own, as DOMPurify does, in which nothing loads or runs.
  function markedMarkupNodes(html) {
    const body = new DOMParser().parseFromString(`<remove></remove>${html}`, 'text/html').body;
    body.firstChild.remove();
    const walker = body.ownerDocument.createTreeWalker(body);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (node.nodeType === Node.TEXT_NODE) {
        continue;
      }
      const allowed = node.nodeType === Node.ELEMENT_NODE ? MARKED_MARKUP[node.nodeName] : undefined;
      if (allowed === undefined) {
        return null;
      }
      for (const { name, value } of node.attributes) {
        if (!allowed.includes(name)) {
          return null;
        }
        const checked = value.trim().replace(URL_WHITESPACE, '');
        if (!FREE_TEXT_ATTRIBUTES.includes(name) && checked !== '' && !PURIFY_CONFIG.ALLOWED_URI_REGEXP.test(checked)) {
          return null;
        }
      }
    }
    const fragment = document.createDocumentFragment();
    fragment.append(...body.childNodes);
    return fragment;
  }

  // DOMPurify, set up only now: the page's files list it as a script that runs when loadDOMPurify is first called,
  // for setting it up is a noticeable part of a page's start, and most Markdown never needs it (markedMarkupNodes).
  function purifier() {
    if (typeof DOMPurify === 'undefined') {
      loadDOMPurify();
    }
    return DOMPurify;
  }

  // images: the localImageBudget of the rendering that html is part of; a budget of its own when it is all of it.
  function sanitizeMarkdown(html, images = localImageBudget()) {
    // Raw HTML in the file, or a link or image that DOMPurify would judge, goes through DOMPurify.
    const fragment = markedMarkupNodes(html) || purifier().sanitize(html, PURIFY_CONFIG);
    // Task-list check boxes are the one control a rendered README keeps, and they only show; any other input goes.
    for (const input of fragment.querySelectorAll('input')) {
      if ((input.getAttribute('type') || '').toLowerCase() === 'checkbox') {
        input.setAttribute('disabled', '');
      } else {
        input.remove();
      }
    }
    showImagesForPreview(fragment, images);
    return fragment;
  }

  return { sanitizeMarkdown, purifier, markedMarkupNodes, PURIFY_CONFIG, imageSourceOf, localImageAddress, localImageBudget };
})();

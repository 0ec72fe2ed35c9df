// What a Markdown file's HTML may keep. The file is untrusted: sanitizeMarkdown hands back nodes, which are inserted
// as they are; parsing the cleaned HTML a second time could turn markup judged harmless into markup that is not.

function sanitizeMarkdown(html) {
  return DOMPurify.sanitize(html, { RETURN_DOM_FRAGMENT: true });
}

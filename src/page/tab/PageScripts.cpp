/*
 * Holds the script texts a tab injects into pages, two checks it evaluates there, and a size limit
 * for each message handler. The reporting scripts are functions that run at once, leave listeners
 * behind and post through window.webkit.messageHandlers. They spell the handler names out in their
 * text, so a name changed in the header must be changed here too. Failures inside the listeners'
 * try blocks are dropped quietly, so that reporting does not disturb the page. The two checks post
 * nothing: their answer is the boolean value of the expression.
 */
#include "page/tab/PageScripts.hpp"

namespace norvale::pagescripts {

// The limit counts bytes of JSON text, so quotes, escapes and multi-byte letters all use it up.
// The names are compared by content, not by pointer.
std::size_t maximumMessageBytes(std::string_view handler) {
    // The console script cuts a logged line to 4000 UTF-16 units. Even if each became a six-byte
    // escape, that is 24000 bytes of the 65536, which leaves room for the page's address.
    if (handler == consoleHandler) return 64 * 1024;
    // What lies under the pointer: a few cut texts and up to three addresses.
    if (handler == contextTargetHandler) return 256 * 1024;
    // The message is the bare value true, four bytes as JSON.
    if (handler == sleepGuardHandler) return 16;
    if (handler == mediaHandler) return PageMediaReport::maximumMessageBytes;
    // Link clicks end up here, as does a name not listed above. The click script refuses addresses
    // over 8192 characters, so its message fits: 8192 characters at six bytes each would still be
    // 49152.
    return 64 * 1024;
}

// Ctrl stands where other desktops have Command; Alt or Super held means the
// person wants something else, so the click stays the page's.
const char* const modifiedClickScript = R"JS((() => {
  window.addEventListener('click', (event) => {
    try {
      if (!event.isTrusted || event.button !== 0) return;
      if (!event.ctrlKey || event.altKey || event.metaKey) return;
      const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
      let link = null;
      for (const node of path) {
        if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute('href')) {
          link = node;
          break;
        }
      }
      if (!link || link.hasAttribute('download')) return;
      let address;
      try {
        address = new URL(link.getAttribute('href'), link.baseURI);
      } catch (error) {
        return;
      }
      const scheme = address.protocol;
      const allowed = scheme === 'http:' || scheme === 'https:' || (scheme === 'file:' && location.protocol === 'file:');
      if (!allowed || address.href.length > 8192) return;
      event.preventDefault();
      event.stopPropagation();
      window.webkit.messageHandlers.modifiedLinkClick.postMessage({ url: address.href, preview: event.shiftKey });
    } catch (error) {
    }
  }, true);
})();)JS";

// Climbs from the clicked element through at most 32 elements and keeps the innermost link, image
// and media element, so a picture inside a link reports both. The found flags, not the texts, end
// each search: an image without a source still counts as the nearest one, and an outer image does
// not replace it. A link without an address is passed over instead. Infinity as a limit cuts
// nothing; cut() then only turns a value that is not a string into an empty one.
const char* const contextTargetScript = R"JS((() => {
  const cut = (value, limit) => (typeof value === 'string' ? value.slice(0, limit) : '');
  document.addEventListener('contextmenu', (event) => {
    try {
      const target = event.target;
      window.__tovelContextTarget = target;
      let link = '', linkText = '', image = '', media = '', mediaKind = 'none';
      let foundLink = false, foundImage = false, foundMedia = false;
      let node = target;
      for (let examined = 0; node && examined < 32; examined++, node = node.parentElement) {
        const tag = node.tagName;
        if (!foundLink && tag === 'A' && typeof node.href === 'string' && node.href !== '') {
          foundLink = true;
          link = node.href;
          linkText = cut(node.innerText || node.textContent || '', 300);
        }
        if (!foundImage && tag === 'IMG') {
          foundImage = true;
          image = cut(node.currentSrc || node.src || '', Infinity);
        }
        if (!foundMedia && (tag === 'VIDEO' || tag === 'AUDIO')) {
          foundMedia = true;
          media = cut(node.currentSrc || node.src || '', Infinity);
          mediaKind = tag === 'VIDEO' ? 'video' : 'audio';
        }
      }
      const selection = cut(String(window.getSelection ? window.getSelection() : ''), 4000);
      const editable = !!(target && (target.isContentEditable || target.tagName === 'INPUT' || target.tagName === 'TEXTAREA'));
      window.webkit.messageHandlers.tovelContextTarget.postMessage({
        link, linkText, image, media, mediaKind, selection, editable, page: String(location.href)
      });
    } catch (error) {
    }
  }, true);
})();)JS";

// Posts only the fact of an edit, not the field or its text. Events the page dispatches itself are
// not trusted and are ignored. There is no throttling, and one click on a checkbox fires both
// input and change, so the receiver must accept repeated messages.
const char* const sleepGuardScript = R"JS((() => {
  for (const type of ['input', 'change']) {
    document.addEventListener(type, (event) => {
      if (!event.isTrusted) return;
      try {
        window.webkit.messageHandlers.sleepGuard.postMessage(true);
      } catch (error) {
      }
    }, true);
  }
})();)JS";

// The installed flag keeps a second run from wrapping the wrappers, which would post each line
// twice. The post function is bound once at the start, and without a channel the wrappers just
// call the original console function. Up to 12 arguments are described, cut to 1000 each, joined
// with spaces and cut to 4000: log('a', {b: 1}) posts a {"b":1}. An object JSON cannot express,
// such as a circular one, becomes [unreadable] instead of throwing into the page's call. The error
// listener does not capture, so failed image or script loads, which do not bubble, are not
// reported.
const char* const consoleScript = R"JS((() => {
  if (window.__tovelConsoleInstalled) return;
  window.__tovelConsoleInstalled = true;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tovelConsole;
  const post = channel ? channel.postMessage.bind(channel) : null;
  const cut = (text, limit) => (text.length > limit ? text.slice(0, limit) : text);
  const describe = (value) => {
    try {
      if (typeof value === 'string') return value;
      if (value instanceof Error) {
        // The engine's stacks list the frames alone, without the error.
        const head = value.name + ': ' + value.message;
        const stack = value.stack ? String(value.stack) : '';
        if (stack === '' || stack.startsWith(head)) return stack || head;
        return head + '\n' + stack;
      }
      if (value === undefined) return 'undefined';
      if (value === null) return 'null';
      if (typeof value === 'function') return '\u0192 ' + (value.name || 'anonymous');
      if (value instanceof Element) return '<' + value.tagName.toLowerCase() + '>';
      if (typeof value === 'object') return String(JSON.stringify(value));
      return String(value);
    } catch (error) {
      return '[unreadable]';
    }
  };
  const line = (args) => cut(Array.prototype.slice.call(args, 0, 12).map((v) => cut(describe(v), 1000)).join(' '), 4000);
  const send = (level, text) => {
    try {
      if (post) post({ level, text, page: String(location.href) });
    } catch (error) {
    }
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level];
    console[level] = function (...args) {
      send(level, line(args));
      return typeof original === 'function' ? original.apply(this, args) : undefined;
    };
  }
  window.addEventListener('error', (event) => {
    send('error', (event.message || 'Error') + ' (' + (event.filename || '') + ':' + (event.lineno || 0) + ')');
  });
  window.addEventListener('unhandledrejection', (event) => {
    send('error', 'Unhandled promise rejection: ' + cut(describe(event.reason), 1000));
  });
})();)JS";

// The challenge service's frames load from its own host.
const char* const challengePageCheck = R"JS((() => {
  const title = String(document.title || '').toLowerCase();
  if (!['just a moment', 'attention required', 'security verification'].some((words) => title.includes(words)))
    return false;
  if (document.querySelector('#challenge-running, #challenge-stage, #challenge-form')) return true;
  for (const script of document.querySelectorAll('script')) {
    if (String(script.src || '').includes('/cdn-cgi/challenge-platform/')) return true;
    if (String(script.textContent || '').includes('/cdn-cgi/challenge-platform/')) return true;
  }
  for (const frame of document.querySelectorAll('iframe'))
    if (String(frame.src || '').includes('challenges.cloudflare.com')) return true;
  return false;
})())JS";

// A select shows its first usable option when no option is marked selected,
// so that option is its default too: otherwise every page with a plain select
// would count as edited.
const char* const editedFormCheck = R"JS((() => {
  const selectChanged = (select) => {
    const options = Array.from(select.options);
    if (select.multiple) return options.some((option) => option.selected !== option.defaultSelected);
    let expected = -1;
    options.forEach((option, index) => { if (option.defaultSelected) expected = index; });
    if (expected < 0 && select.size <= 1) expected = options.findIndex((option) => !option.disabled);
    return select.selectedIndex !== expected;
  };
  for (const field of document.querySelectorAll('input, textarea, select, [contenteditable]')) {
    if (field instanceof HTMLInputElement) {
      const type = String(field.type || '').toLowerCase();
      if (type === 'hidden') continue;
      if (type === 'file') { if (field.files && field.files.length > 0) return true; continue; }
      if (type === 'checkbox' || type === 'radio') { if (field.checked !== field.defaultChecked) return true; continue; }
      if (type === 'password') { if (field.value !== '') return true; continue; }
      if (field.value !== field.defaultValue) return true;
    } else if (field instanceof HTMLTextAreaElement) {
      if (field.value !== field.defaultValue) return true;
    } else if (field instanceof HTMLSelectElement) {
      if (selectChanged(field)) return true;
    } else if (field.isContentEditable) {
      if (String(field.textContent || '').trim() !== '') return true;
    }
  }
  return false;
})())JS";

}  // namespace norvale::pagescripts

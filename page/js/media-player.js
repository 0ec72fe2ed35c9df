// Media mode: a video or a song playing in the web view's own media element, from the address the record names,
// with a small control bar (play and pause, position, time, mute) that the keys (keys.js) work as well. A song
// shows its cover and tags instead of a picture. The element's events are wired here; the bar's clicks and the
// position slider reach onControlClick and onControlInput through app.js.

/* global escapeHtml, frameQueues, renderUnsupported */
/* exported mediaPlayer */

const mediaPlayer = (() => {
  // What the arrow keys skip, in seconds.
  const SEEK_STEP = 5;
  // The position slider's steps over the whole length.
  const POSITION_STEPS = 1000;
  // How long a file may take to show its first frame or sound before it is given up. A file the engine neither
  // plays nor refuses (a reference movie whose media lies elsewhere) would otherwise leave a player at 0:00 for
  // good, and keep the page's load from ever ending.
  const START_WAIT_MS = 10000;

  // "1:05" or "1:02:05" for a time in seconds; "0:00" for a time not known.
  function formatTime(seconds) {
    if (!Number.isFinite(seconds) || seconds < 0) {
      return '0:00';
    }
    const whole = Math.floor(seconds);
    const hours = Math.floor(whole / 3600);
    const minutes = Math.floor((whole % 3600) / 60);
    const secs = String(whole % 60).padStart(2, '0');
    return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${secs}` : `${minutes}:${secs}`;
  }

  // The record's content: a JSON object (source, and a song's tags and cover); null when it cannot be read.
  function mediaContent(content) {
    try {
      const parsed = JSON.parse(content);
      return parsed && typeof parsed.source === 'string' ? parsed : null;
    } catch {
      return null;
    }
  }

  function element() {
    return document.querySelector('#preview-container.media-mode video');
  }

  function songMarkup(song, fileName) {
    const cover = typeof song.cover === 'string' && song.cover.startsWith('brevora://picture/')
      ? '<img class="song-cover" alt="Cover" draggable="false">'
      : '<div class="song-cover song-cover-none">♪</div>';
    const lines = [song.artist, song.album].filter((text) => typeof text === 'string' && text !== '');
    return '<div class="song">'
      + cover
      + '<div class="song-tags">'
      + `<div class="song-title">${escapeHtml(song.title || fileName)}</div>`
      + lines.map((line) => `<div class="song-line">${escapeHtml(line)}</div>`).join('')
      + '</div></div>';
  }

  function show(data) {
    const media = mediaContent(data.content);
    if (!media) {
      renderUnsupported(data.file_name, data.mime_type, data.file_size, 'Error: the record names nothing to play');
      return;
    }
    const isSong = data.file_type === 'audio';
    const container = document.getElementById('preview-container');
    container.classList.add('media-mode');
    container.innerHTML = `<div class="media-stage${isSong ? ' song-stage' : ''}">`
      + (isSong ? songMarkup(media, data.file_name) : '')
      + '<video class="media-element" preload="auto" playsinline></video>'
      + '</div>'
      + '<div class="media-controls">'
      + '<button class="img-btn media-btn" data-media="play" title="Play or pause (Space)">❚❚</button>'
      + `<input class="media-position" type="range" min="0" max="${POSITION_STEPS}" value="0" step="1"`
      + ' title="Position (← →)">'
      + '<span class="media-time">0:00 / 0:00</span>'
      + '<button class="img-btn media-btn" data-media="mute" title="Mute (m)">🔊</button>'
      + '</div>';
    if (isSong && typeof media.cover === 'string' && media.cover.startsWith('brevora://picture/')) {
      container.querySelector('.song-cover').src = media.cover;
    }
    const video = element();
    if (isSong) {
      video.classList.add('song-element');
    }
    const knownDuration = isSong && Number.isFinite(media.duration) ? media.duration : 0;
    wireElement(video, data, knownDuration);
    // A song's tags and cover are its first screen: they are drawn before the engine's media pipeline starts,
    // whose start-up holds the page's thread for tens of ms. A video's first frame comes from that pipeline.
    if (isSong) {
      frameQueues.afterNextFrame(() => load(video, media, data));
    } else {
      load(video, media, data);
    }
  }

  function load(video, media, data) {
    if (element() !== video) {
      return;
    }
    // The type the native side found in the file's content: the engine would go by the name's extension, which
    // may say nothing (a video saved as .bin).
    const source = document.createElement('source');
    source.src = media.source;
    source.type = data.mime_type;
    source.addEventListener('error', () => reportFailure(video, data));
    video.appendChild(source);
    video.play().catch(() => {});
    setTimeout(() => {
      if (element() === video && !video.error && video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA) {
        reportFailure(video, data, 'nothing in it began to play');
      }
    }, START_WAIT_MS);
  }

  // The element's length, or the one the tags gave until it knows its own.
  function lengthOf(video, knownDuration) {
    return Number.isFinite(video.duration) && video.duration > 0 ? video.duration : knownDuration;
  }

  function wireElement(video, data, knownDuration) {
    const container = document.getElementById('preview-container');
    const playButton = container.querySelector('[data-media="play"]');
    const muteButton = container.querySelector('[data-media="mute"]');
    const position = container.querySelector('.media-position');
    const time = container.querySelector('.media-time');
    const showTime = () => {
      const length = lengthOf(video, knownDuration);
      time.textContent = `${formatTime(video.currentTime)} / ${formatTime(length)}`;
      if (length > 0 && document.activeElement !== position) {
        position.value = String(Math.round((video.currentTime / length) * POSITION_STEPS));
      }
    };
    const showPlaying = () => {
      playButton.textContent = video.paused ? '▶' : '❚❚';
    };
    video.addEventListener('timeupdate', showTime);
    video.addEventListener('durationchange', showTime);
    video.addEventListener('loadedmetadata', showTime);
    video.addEventListener('play', showPlaying);
    video.addEventListener('pause', showPlaying);
    video.addEventListener('ended', showPlaying);
    video.addEventListener('volumechange', () => {
      muteButton.textContent = video.muted ? '🔇' : '🔊';
    });
    video.addEventListener('error', () => reportFailure(video, data));
    video.addEventListener('click', togglePlaying);
  }

  // What the engine could not play becomes the file's card, with its reason. A source that fails reports on the
  // source element, a decoder that fails on the media element.
  function reportFailure(video, data, givenReason) {
    const container = document.getElementById('preview-container');
    if (!container.classList.contains('media-mode')) {
      return;
    }
    const failure = video.error;
    const engineReason = failure && failure.message ? failure.message : 'the format is not supported';
    const reason = givenReason || engineReason;
    const what = data.file_type === 'audio' ? 'song' : 'video';
    container.classList.remove('media-mode');
    release(video);
    renderUnsupported(data.file_name, data.mime_type, data.file_size, `Error: Cannot play this ${what}: ${reason}`);
  }

  // Ends the element's pipeline: with no source left, loading stops and no longer holds up the page's load.
  function release(video) {
    video.pause();
    for (const source of video.querySelectorAll('source')) {
      source.remove();
    }
    video.removeAttribute('src');
    video.load();
  }

  function togglePlaying() {
    const video = element();
    if (!video) {
      return;
    }
    if (video.paused) {
      video.play().catch(() => {});
    } else {
      video.pause();
    }
  }

  function seekBy(seconds) {
    const video = element();
    if (!video) {
      return;
    }
    const length = lengthOf(video, 0);
    const target = Math.max(0, video.currentTime + seconds);
    video.currentTime = length > 0 ? Math.min(target, length) : target;
  }

  function toggleMuted() {
    const video = element();
    if (video) {
      video.muted = !video.muted;
    }
  }

  function onControlClick(event) {
    const button = event.target.closest('[data-media]');
    if (!button) {
      return;
    }
    if (button.dataset.media === 'play') {
      togglePlaying();
    } else if (button.dataset.media === 'mute') {
      toggleMuted();
    }
    // The keys keep working after a click: the page, not the button, keeps the focus.
    button.blur();
  }

  function onControlInput(event) {
    if (!event.target.classList || !event.target.classList.contains('media-position')) {
      return;
    }
    const video = element();
    const length = video ? lengthOf(video, 0) : 0;
    if (length > 0) {
      video.currentTime = (Number(event.target.value) / POSITION_STEPS) * length;
    }
  }

  // The media keys, in media mode: true when the key was one of them.
  function onKey(event) {
    if (!document.getElementById('preview-container').classList.contains('media-mode')
      || event.altKey || event.ctrlKey || event.metaKey) {
      return false;
    }
    if (event.key === ' ') {
      togglePlaying();
    } else if (event.key === 'ArrowLeft') {
      seekBy(-SEEK_STEP);
    } else if (event.key === 'ArrowRight') {
      seekBy(SEEK_STEP);
    } else if (event.key === 'm') {
      toggleMuted();
    } else {
      return false;
    }
    event.preventDefault();
    if (document.activeElement && document.activeElement.classList.contains('media-position')) {
      document.activeElement.blur();
    }
    return true;
  }

  return {
    show, onControlClick, onControlInput, onKey, formatTime,
  };
})();

if (typeof module !== 'undefined') {
  module.exports = { formatTime: mediaPlayer.formatTime };
}

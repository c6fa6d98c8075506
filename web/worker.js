'use strict';
// The page's service worker: every file of the page is kept in a cache as it
// is fetched, so that the page also loads offline. The network comes first
// (a rebuilt page is never served stale); the cache answers when it fails.
const CACHE = 'plv3-install';
const FILES = ['./', 'index.html', 'page.js', 'fflate.js', 'omggif.js', 'install.js', 'install.wasm', 'medium.zip', 'favicon.ico'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin) return;
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(e.request);
      if (response.ok) await cache.put(e.request, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(e.request, { ignoreSearch: url.pathname.endsWith('/') || url.pathname.endsWith('.html') });
      if (kept) return kept;
      throw error;
    }
  })());
});

// The page's service worker: every file of the site, kept at install under
// a name from a digest of the site's files (written in by
// service_worker.cmake at build time), so that a visit after the first
// needs no network. A new build is a new worker: installed beside the old
// one, it takes over at the next load of the page once no other page of
// it is open, and deletes the caches of the builds before it.
const cacheName = 'series-@SITE_DIGEST@';
const files = [@SITE_FILES@];

addEventListener('install', (event) => {
  // Past the browser's HTTP cache, which may hold the build before.
  event.waitUntil(caches.open(cacheName).then((cache) =>
    cache.addAll(files.map((file) => new Request(file, { cache: 'reload' })))));
});

addEventListener('message', (event) => {
  if (event.data === 'take over')
    skipWaiting();
});

addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith('series-') && name !== cacheName)
    .map((name) => caches.delete(name)))));
});

addEventListener('fetch', (event) => {
  if (event.request.method === 'GET' && new URL(event.request.url).origin === location.origin)
    event.respondWith(respond(event.request));
});

async function respond(request) {
  // A page loads wholly from one build. A newer one, installed and waiting,
  // takes over when the only page of this one loads anew (a reload): that
  // load becomes an empty page that loads again, from the newer build.
  const waiting = registration.waiting;
  // (The newer one becomes active once this answer is given: the browser
  // lets this one finish the requests it has.)
  if (request.mode === 'navigate' && waiting !== null && (await clients.matchAll()).length <= 1) {
    waiting.postMessage('take over');
    return new Response('', { headers: { Refresh: '0' } });
  }
  const cache = await caches.open(cacheName);
  return (await cache.match(request, { ignoreSearch: true })) ?? fetch(request);
}

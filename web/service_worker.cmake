# Writes SITE/service_worker.js from TEMPLATE: the list of every other file
# in SITE, and a digest of their names and bytes for the cache's name, so
# that the same files give the same worker and any change a new one.
#   cmake -DSITE=dir -DTEMPLATE=service_worker.js -P service_worker.cmake
file(GLOB_RECURSE names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names service_worker.js)
list(SORT names)
# The site's address itself, which gives index.html.
set(SITE_FILES "'./'")
set(digests "")
foreach(name ${names})
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND SITE_FILES ", '${name}'")
endforeach()
string(SHA256 SITE_DIGEST "${digests}")
string(SUBSTRING ${SITE_DIGEST} 0 16 SITE_DIGEST)
# configure_file writes only what changed.
configure_file(${TEMPLATE} ${SITE}/service_worker.js @ONLY)

# Puts the page together in OUT: its files from SOURCE, the icons from ICONS, the manual from
# MANUAL, and sw.js with the list of the page's files the worker keeps and the version of this
# build (a digest of them all: a change to any file is a new worker).
foreach(file index.html pad.js pad.css offline.js manifest.webmanifest)
  file(COPY_FILE ${SOURCE}/${file} ${OUT}/${file} ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${MANUAL} ${OUT}/manual.html ONLY_IF_DIFFERENT)
foreach(size 32 192 512)
  file(COPY_FILE ${ICONS}/${size}x${size}/kryptwalk.png ${OUT}/icon-${size}.png
       ONLY_IF_DIFFERENT)
endforeach()
# Every file of the page beside index.html, but the replay harness and the worker itself.
file(GLOB _files RELATIVE ${OUT} ${OUT}/*.html ${OUT}/*.js ${OUT}/*.css ${OUT}/*.wasm
     ${OUT}/*.data ${OUT}/*.png ${OUT}/*.svg ${OUT}/*.ico ${OUT}/*.webmanifest)
list(FILTER _files EXCLUDE REGEX "^(kwreplay\\.|sw\\.js$)")
list(SORT _files)
set(_digests "")
set(KW_WEB_FILES "")
foreach(file ${_files})
  file(SHA256 ${OUT}/${file} _digest)
  string(APPEND _digests "${_digest} ${file}\n")
  string(APPEND KW_WEB_FILES "\n  '${file}',")
endforeach()
string(SHA256 KW_WEB_VERSION "${_digests}")
string(SUBSTRING ${KW_WEB_VERSION} 0 16 KW_WEB_VERSION)
configure_file(${SOURCE}/sw.js.in ${OUT}/sw.js @ONLY)

# Puts the page together in OUT: its files from SOURCE, the icons from ICONS, and sw.js with
# the version of this build (a digest of every file the worker keeps).
foreach(file index.html pad.js pad.css offline.js manifest.webmanifest)
  file(COPY_FILE ${SOURCE}/${file} ${OUT}/${file} ONLY_IF_DIFFERENT)
endforeach()
foreach(size 32 192 512)
  file(COPY_FILE ${ICONS}/${size}x${size}/kryptwalk.png ${OUT}/icon-${size}.png
       ONLY_IF_DIFFERENT)
endforeach()
set(_digests "")
foreach(file index.html kryptwalk.js kryptwalk.wasm kryptwalk.data pad.js pad.css offline.js
             manifest.webmanifest icon-32.png icon-192.png icon-512.png)
  file(SHA256 ${OUT}/${file} _digest)
  string(APPEND _digests "${_digest} ${file}\n")
endforeach()
string(SHA256 KW_WEB_VERSION "${_digests}")
string(SUBSTRING ${KW_WEB_VERSION} 0 16 KW_WEB_VERSION)
configure_file(${SOURCE}/sw.js.in ${OUT}/sw.js @ONLY)

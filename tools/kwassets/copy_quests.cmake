# Copies the files of the quests folder (if there is one) into the game folder's QUESTS.
if(IS_DIRECTORY "${FROM}")
  file(GLOB _files "${FROM}/*")
  foreach(_f IN LISTS _files)
    if(NOT IS_DIRECTORY "${_f}")
      file(COPY "${_f}" DESTINATION "${TO}")
    endif()
  endforeach()
endif()

# The contact sheets of whole screens, taken from the game itself by the replay harness: the
# title screen with either background, and a board in play. Run as
#   cmake -DKWREPLAY=... -DGAME=... -DSHEETS=... -DSOURCE=... -P screens.cmake
# GAME is the game folder the build made, SHEETS the folder of the contact sheets, SOURCE the
# source tree (for a shipped quest and the script that plays it).
cmake_minimum_required(VERSION 3.20)

set(run ${SHEETS}/screens_run)
file(REMOVE_RECURSE ${run})
file(MAKE_DIRECTORY ${run}/QUESTS)
file(CREATE_LINK ${GAME}/GRAPHICS ${run}/GRAPHICS SYMBOLIC)
file(CREATE_LINK ${GAME}/SOUND ${run}/SOUND SYMBOLIC)
file(COPY ${SOURCE}/quests/06VAULT.QST DESTINATION ${run}/QUESTS)

# Plays the script from the clock given; the harness ends when the script is used up (3).
function(take clock script)
  file(WRITE ${run}/script.txt "${script}\n")
  execute_process(
    COMMAND ${KWREPLAY} --dir ${run} --script ${run}/script.txt --clock ${clock}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 AND NOT result EQUAL 3)
    message(FATAL_ERROR "kwreplay failed (${result}) on the script\n${script}\n${errors}")
  endif()
endfunction()

# The title background is drawn at random, from the clock: 09:00:01 gives the first, 09:00:00
# the second. The first sheet shows the quest library opened over it.
take(09:00:01.00 "wait 100 Enter wait 50 screen ${SHEETS}/title1.bmp")
take(09:00:00.00 "wait 100 screen ${SHEETS}/title2.bmp")

# The Vault's campaign script, to the spyhole: four rooms seen (the vault through it), heroes
# and monsters on the board.
file(READ ${SOURCE}/tests/quests/06VAULT.txt text)
string(REPLACE ";" "," text "${text}")  # only comments hold one
string(REPLACE "\n" ";" lines "${text}")
list(FILTER lines EXCLUDE REGEX "^$")  # the first 59 lines below count only lines with text
list(SUBLIST lines 0 59 lines)
list(FILTER lines EXCLUDE REGEX "dump ")
string(JOIN "\n" script ${lines})
take(09:30:00.00 "${script}\nwait 600 screen ${SHEETS}/screen.bmp")
file(REMOVE_RECURSE ${run})

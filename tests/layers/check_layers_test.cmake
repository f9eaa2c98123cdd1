# The layer check's text step: on a small source tree it names every include
# that breaks a layer of the check's own table (by file, line, include as
# written and what it resolves to) and every file it cannot read as the
# compiler does, and no other, and a tree without them passes.
#   cmake -DCHECK=<scripts/layers/text.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.20)
set(tree "${WORK}/tree")
file(REMOVE_RECURSE "${tree}")
foreach(header IN ITEMS core/log.h platform/window.h graphics/graph.h graphics/direct3d/d3d.h sound/sound.h
                        include/zovav.h include/zovav_host.h)
  file(WRITE "${tree}/library/${header}" "#pragma once\n")
endforeach()
file(WRITE "${tree}/game/frame/game.h" "#pragma once\n")
file(WRITE "${tree}/library/core/names.h" "#pragma once\n#define CORE_LOG_H \"core/log.h\"\n")

# Each case: a file, the lines it holds after its first (split by \n), the
# last of them the include, and "fine" or what the check must say the include
# resolves to; then, where it differs from the header written out, the
# include as the check names it.
set(cases
  [=[library/core/a.cpp|#include "graphics/graph.h"|library/graphics/graph.h]=]
  [=[library/core/b.h|  #  include "../sound/sound.h"|library/sound/sound.h]=]
  [=[library/core/c.cpp|#include <graphics/graph.h>|library/graphics/graph.h]=]
  [=[library/graphics/directdraw/dd.cpp|#include "graphics/direct3d/d3d.h"|library/graphics/direct3d/d3d.h]=]
  [=[library/graphics/e.cpp|#include "direct3d/d3d.h"|library/graphics/direct3d/d3d.h]=]
  [=[library/subsystems.cpp|#include "graphics/direct3d/d3d.h"|library/graphics/direct3d/d3d.h]=]
  [=[library/core/f.cpp|#include "core/log.h"|fine]=]
  [=[library/core/g.cpp|#include "platform/window.h"|fine]=]
  [=[library/core/h.cpp|#include <zovav.h>|fine]=]
  [=[library/core/i.cpp|#include <string>|fine]=]
  [=[library/core/j.cpp|// #include "graphics/graph.h" is what the core never does|fine]=]
  [=[library/graphics/direct3d/k.cpp|#include "graphics/direct3d/d3d.h"|fine]=]
  [=[library/graphics/direct3d/l.cpp|#include "d3d.h"|fine]=]
  [=[library/host.cpp|#include "graphics/graph.h"|fine]=]
  # The libraries platform/ stands on are its own; the decoders belong to
  # the subsystems that decode.
  [=[library/core/sdl.cpp|#include <SDL.h>|outside the tree]=]
  [=[library/sound/sdl.cpp|#include <SDL2/SDL.h>|outside the tree]=]
  [=[library/graphics/direct3d/gl.cpp|#include <GL/gl.h>|outside the tree]=]
  [=[library/graphics/font/ft.cpp|#include <ft2build.h>|outside the tree]=]
  [=[library/graphics/font/fc.cpp|#include <fontconfig/fontconfig.h>|outside the tree]=]
  [=[library/graphics/movie/av.cpp|#include <libavcodec/avcodec.h>|outside the tree]=]
  [=[library/sound/alsa.cpp|#include <alsa/asoundlib.h>|outside the tree]=]
  [=[library/root_sdl.cpp|#include <SDL.h>|outside the tree]=]
  [=[library/platform/sdl.cpp|#include <SDL.h>|fine]=]
  [=[library/platform/av.cpp|#include <libavformat/avformat.h>|fine]=]
  [=[library/graphics/image/png.cpp|#include <png.h>|fine]=]
  # The door and the game take from outside the tree only C++, C and POSIX.
  [=[library/include/png_door.h|#include <png.h>|outside the tree]=]
  [=[library/include/std_door.h|#include <cstdint>|fine]=]
  [=[game/frame/sdl.cpp|#include <SDL2/SDL.h>|outside the tree]=]
  [=[game/frame/png.cpp|#include <png.h>|outside the tree]=]
  [=[game/frame/core.cpp|#include <core/log.h>|outside the tree]=]
  [=[game/frame/game_file.cpp|#include "frame/game.h"|fine]=]
  [=[game/headless/door.cpp|#include <zovav_host.h>|fine]=]
  [=[game/scenes/door.cpp|#include "zovav.h"|fine]=]
  [=[game/frame/string.cpp|#include <string>|fine]=]
  [=[game/frame/abi.cpp|#include <cxxabi.h>|fine]=]
  [=[game/frame/posix.cpp|#include <sys/stat.h>|fine]=]
  [=[game/frame/c.cpp|#include <stdio.h>|fine]=]
  # Every file the build may compile or include is read, whatever its suffix,
  # and a directive however it is spelt.
  [=[library/softrender/rules.inc|#include <SDL.h>|outside the tree]=]
  [=[library/core/tables|#include "graphics/graph.h"|library/graphics/graph.h]=]
  [=[library/sound/digraph.cpp|/* spelt */ %:include <SDL.h>|outside the tree]=]
  [=[library/input/hidden.cpp|#/**/include <SDL.h>|unread|#/**/include <SDL.h>]=]
  [=[library/input/between.cpp|#include /**/ <SDL.h>|unread|/**/ <SDL.h>]=]
  [=[library/platform/hidden_name.cpp|#define/**/FT_HIDDEN_H <png.h>|unread|#define/**/FT_HIDDEN_H <png.h>]=]
  # From outside the tree a folder takes C++, C and POSIX headers and those of
  # the libraries its row names, no others.
  [=[library/core/mpg.cpp|#include <mpg123.h>|outside the tree]=]
  [=[library/softrender/png.cpp|#include <png.h>|outside the tree]=]
  [=[library/graphics/gles.cpp|#include <GLES2/gl2.h>|outside the tree]=]
  [=[library/network/simd.cpp|#include <immintrin.h>|outside the tree]=]
  [=[library/core/path.cpp|#include "/usr/include/png.h"|outside the tree]=]
  # A name that climbs with .. reaches any library's headers.
  [=[library/core/climb.cpp|#include <sanitizer/../../../../../../include/SDL2/SDL.h>|outside the tree]=]
  [=[game/frame/climb.cpp|#include "../../../outside.h"|outside the tree]=]
  [=[library/sound/mpg.cpp|#include <mpg123.h>|fine]=]
  [=[library/sound/ogg.cpp|#include <vorbis/vorbisfile.h>|fine]=]
  [=[library/graphics/image/jpeg.cpp|#include <jpeglib.h>|fine]=]
  [=[library/softrender/simd.cpp|#include <immintrin.h>|fine]=]
  [=[library/core/asan.cpp|#include <sanitizer/asan_interface.h>|fine]=]
  [=[library/platform/ioctl.cpp|#include <sys/ioctl.h>|fine]=]
  # An include through a macro is the header its #define in the same file
  # writes out; a macro defined in another file or outside the tree could
  # name any header, so it is refused (FreeType's own aside, in platform/).
  [=[game/frame/macro.cpp|#define H <SDL2/SDL.h>\n#include H|outside the tree|H = <SDL2/SDL.h>]=]
  [=[library/core/macro_up.cpp|#define UP "graphics/graph.h"\n#include UP|library/graphics/graph.h|UP = "graphics/graph.h"]=]
  [=[library/core/macro_far.cpp|#include "core/names.h"\n#include CORE_LOG_H|defined in library/core/names.h|CORE_LOG_H]=]
  [=[library/core/ft.cpp|#include FT_FREETYPE_H|defined outside the tree|FT_FREETYPE_H]=]
  [=[game/frame/macro_door.cpp|#define DOOR <zovav.h>\n#include DOOR|fine]=]
  [=[library/platform/ft.cpp|#include <ft2build.h>\n#include FT_FREETYPE_H|fine]=])

# Every folder including every other, against the table's own rows ("library"
# is the root's files).
get_filename_component(steps "${CHECK}" DIRECTORY)
include("${steps}/rows.cmake")
function(folder_of out layer)
  if(layer STREQUAL "library" OR layer STREQUAL "game")
    set(${out} "${layer}" PARENT_SCOPE)
  else()
    set(${out} "library/${layer}" PARENT_SCOPE)
  endif()
endfunction()
foreach(layer IN LISTS layer_rows)
  folder_of(folder "${layer}")
  file(WRITE "${tree}/${folder}/edge.h" "#pragma once\n")
endforeach()
foreach(from IN LISTS layer_rows)
  folder_of(from_folder "${from}")
  foreach(to IN LISTS layer_rows)
    folder_of(to_folder "${to}")
    file(RELATIVE_PATH written "${tree}/${from_folder}" "${tree}/${to_folder}/edge.h")
    if(to IN_LIST may_include_${from})
      set(expect fine)
    else()
      set(expect "${to_folder}/edge.h")
    endif()
    list(APPEND cases "${from_folder}/to_${to}.h|#include \"${written}\"|${expect}")
  endforeach()
endforeach()

# Files the check cannot read as the compiler does, each with what the check
# must say of it: a file, its text (<FF>, <VT>, <CR> and <NUL> stand for those
# bytes; <LINK> makes the file a symbolic link to the path after it), then the
# message after "<file>:", or "fine".
set(refusals
  [=[game/frame/form_feed.cpp|int a\n<FF>#include <SDL2/SDL.h>|2: holds a form feed or vertical tab before # or %:]=]
  [=[game/frame/vertical_tab.cpp|int a\n  <VT>#include <SDL2/SDL.h>|2: holds a form feed or vertical tab before # or %:]=]
  [=[library/core/lone_cr.cpp|int a<CR>#include <SDL2/SDL.h>|1: holds a lone carriage return]=]
  [=[game/frame/nul.cpp|int a<NUL>\n#include <SDL2/SDL.h>| holds a NUL byte]=]
  [=[game/frame/x.h|<LINK>../../library/core/log.h| is a symbolic link]=]
  [=[library/sound/core|<LINK>../core| is a symbolic link]=]
  [=[game/frame/crlf.cpp|#include <string><CR>\n#include "frame/game.h"<CR>\n|fine]=]
  [=[game/frame/page.cpp|int a\n<FF>\nint b|fine]=])

function(write_refusals breaches)
  string(ASCII 12 form_feed)
  string(ASCII 11 vertical_tab)
  foreach(r IN LISTS refusals)
    string(REPLACE "|" ";" fields "${r}")
    list(GET fields 0 file)
    list(GET fields 1 text)
    list(GET fields 2 expect)
    file(REMOVE "${tree}/${file}")
    if(NOT breaches AND NOT expect STREQUAL "fine")
      continue()
    endif()
    string(REPLACE "\\n" "\n" text "${text}")
    string(REPLACE "<FF>" "${form_feed}" text "${text}")
    string(REPLACE "<VT>" "${vertical_tab}" text "${text}")
    string(REPLACE "<CR>" "\r" text "${text}")
    if(text MATCHES "^<LINK>(.*)$")
      file(CREATE_LINK "${CMAKE_MATCH_1}" "${tree}/${file}" SYMBOLIC)
    elseif(text MATCHES "<NUL>")
      # file(WRITE) cannot write a NUL byte: printf's \000 does.
      string(REPLACE "<NUL>" "\\000" text "${text}")
      execute_process(COMMAND printf "${text}" OUTPUT_FILE "${tree}/${file}")
    else()
      file(WRITE "${tree}/${file}" "${text}\n")
    endif()
  endforeach()
endfunction()

function(write_cases breaches)
  foreach(c IN LISTS cases)
    string(REPLACE "|" ";" fields "${c}")
    list(GET fields 0 file)
    list(GET fields 1 text)
    list(GET fields 2 expect)
    string(REPLACE "\\n" "\n" text "${text}")
    if(breaches OR expect STREQUAL "fine")
      file(WRITE "${tree}/${file}" "// ${expect}\n${text}\n")
    else()
      file(REMOVE "${tree}/${file}")
    endif()
  endforeach()
  # A folder no row names.
  if(breaches)
    file(WRITE "${tree}/library/audio/mixer.cpp" "// no row\n")
  else()
    file(REMOVE_RECURSE "${tree}/library/audio")
  endif()
endfunction()

function(run_check result_var output_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE=${tree} -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} "${result}" PARENT_SCOPE)
  # Each message starts a line, so "\n<file>:" finds that file's alone.
  set(${output_var} "\n${out}" PARENT_SCOPE)
endfunction()

set(failures "")
write_cases(ON)
write_refusals(ON)
run_check(result out)
if(result EQUAL 0)
  string(APPEND failures "the tree with breaches passed\n")
endif()
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 file)
  list(GET fields 1 text)
  list(GET fields 2 expect)
  string(FIND "${out}" "\n${file}:" at)
  if(expect STREQUAL "fine")
    if(NOT at EQUAL -1)
      string(APPEND failures "named though it breaks no layer: ${file}\n")
    endif()
  else()
    # The message names the file with the include's line, the include as
    # written and what it resolved to.
    string(REGEX MATCHALL "\\\\n" breaks "${text}")
    list(LENGTH breaks line)
    math(EXPR line "${line} + 2")
    list(LENGTH fields count)
    if(count GREATER 3)
      list(GET fields 3 written)
    else()
      string(REGEX MATCH "[<\"][^>\"]+[>\"]" written "${text}")
    endif()
    string(FIND "${out}" "\n${file}:${line}: includes ${written} (${expect}): " named)
    if(named EQUAL -1)
      string(APPEND failures "not named: ${file} (${written}, ${expect})\n")
    endif()
  endif()
endforeach()
string(FIND "${out}" "\nlibrary/audio/: no row of the layer table names this folder" named)
if(named EQUAL -1)
  string(APPEND failures "not named: the folder library/audio/, in no row\n")
endif()

foreach(r IN LISTS refusals)
  string(REPLACE "|" ";" fields "${r}")
  list(GET fields 0 file)
  list(GET fields 2 expect)
  string(FIND "${out}" "\n${file}:" at)
  if(expect STREQUAL "fine")
    if(NOT at EQUAL -1)
      string(APPEND failures "named though the check reads it: ${file}\n")
    endif()
  else()
    string(FIND "${out}" "\n${file}:${expect}" named)
    if(named EQUAL -1)
      string(APPEND failures "not refused: ${file} (${expect})\n")
    endif()
  endif()
endforeach()

write_cases(OFF)
write_refusals(OFF)
run_check(result clean_out)
if(NOT result EQUAL 0)
  string(APPEND failures "the tree without breaches failed:\n${clean_out}\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}check output:\n${out}")
endif()

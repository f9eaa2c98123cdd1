# The link step's parts on their own, on planted cases: the options and files
# of a link command that bind names, the files the compiler read for an
# object judged by the row of the file it was compiled from, the names a
# judged object takes and defines against the rows and libraries that define
# them, the words a defined name is declared by, and a header of the library
# judged by the words its row may take.
#   cmake -DSTEPS=<scripts/layers> -DCXXFILT=<c++filt> -DWORK=<scratch folder> -P steps_test.cmake
cmake_minimum_required(VERSION 3.20)
foreach(step IN ITEMS rows compiled names options)
  include("${STEPS}/${step}.cmake")
endforeach()
set(failures "")
file(REMOVE_RECURSE "${WORK}")

# The files a link reads, by their first bytes: objects and shared libraries
# (ELF), an archive, and text the linker reads as a script, whatever its name.
set(BUILD "${WORK}/build")
string(ASCII 127 elf)
foreach(path IN ITEMS "${BUILD}/main.o" "${BUILD}/libSDL2.so" "${WORK}/lib/libSDL2.so")
  file(WRITE "${path}" "${elf}ELF")
endforeach()
file(WRITE "${BUILD}/libgame.a" "!<arch>\n")
file(WRITE "${BUILD}/bind.ld" "GameAlloc = _Z7ZvAllocm;\n")
file(WRITE "${BUILD}/libzv_link.so" "GameAlloc = _Z7ZvAllocm;\n")
# A link command for `velmora`, then the option named in its breach line, or
# "fine". The compiler comes first; only the command writing the target is
# read.
set(commands
  [=[c++ -O2 main.o -o velmora libgame.a libSDL2.so @WORK@/lib/libSDL2.so -lSDL2|fine]=]
  [=[c++ main.o -o velmora -Wl,--as-needed,--defsym=Alloc=_Z7ZvAllocm|-Wl,--as-needed,--defsym=Alloc=_Z7ZvAllocm]=]
  [=[c++ main.o -o velmora -Xlinker --wrap=malloc|--wrap=malloc]=]
  [=[c++ main.o -o velmora -Wl,-u,ZvAlloc|-Wl,-u,ZvAlloc]=]
  [=[c++ main.o -o velmora -uZvAlloc|-uZvAlloc]=]
  [=[c++ main.o -o velmora @more.rsp|@more.rsp]=]
  [=[c++ main.o -o velmora bind.ld|bind.ld, which the linker reads as a linker script]=]
  [=[c++ main.o -o velmora libgame.a libzv_link.so|libzv_link.so, which the linker reads as a linker script]=]
  [=[c++ main.o -o velmora -L /opt/lib -l SDL2 -z now|fine]=]
  [=[c++ -c a.cpp -o a.o -Wl,--defsym=X=Y && c++ a.o -o velmora|fine]=])
foreach(case IN LISTS commands)
  string(REGEX MATCH "^(.*)[|](.*)$" _ "${case}")
  string(REPLACE "@WORK@" "${WORK}" command "${CMAKE_MATCH_1}")
  set(expect "${CMAKE_MATCH_2}")
  judge_link_command(lines velmora "${command}")
  if(expect STREQUAL "fine" AND NOT lines STREQUAL "")
    string(APPEND failures "refused '${command}': ${lines}\n")
  elseif(NOT expect STREQUAL "fine" AND NOT lines MATCHES "^velmora: links with ${expect}[,:]")
    string(APPEND failures "'${command}' not refused for ${expect}: '${lines}'\n")
  endif()
endforeach()

# An object (by its source), a name it takes, takes weakly or defines
# (strongly or weakly), the libraries of the table that define the name
# (runtime settled names never reach the rule), the rows of the link's
# objects that define it, then the end of its breach line after the object
# and the verb, or "fine". The game's programs link the public archive, so
# the linker keeps the game from the library's inner names; the libraries
# beside it stay the check's.
set(game_takes "game/ objects take names only of game/, of the public headers and of the C and C++ runtime")
set(game_defines "game/ objects define no name a library of the table defines")
set(core_takes "core/ objects take names only of core/, platform/ and of the C and C++ runtime")
set(beyond_posix "the C library's, beyond what C's, C++'s and POSIX's headers declare")
set(cases
  "game/frame/a.cpp|takes|SDL_GetTicks|SDL2||SDL_GetTicks (SDL2's): ${game_takes}"
  "game/frame/a.cpp|weak|SDL_GetTicks|SDL2||SDL_GetTicks (SDL2's): ${game_takes}"
  "game/frame/a.cpp|takes|dlsym|system||dlsym (${beyond_posix}): ${game_takes}"
  "game/frame/a.cpp|takes|_Z7ZvAllocm|||fine"
  "game/frame/a.cpp|takes|_Z13ZoVav_Versionv||core|fine"
  "game/frame/a.cpp|takes|_Z9GameTicksv||game|fine"
  "game/frame/a.cpp|weak|_Z8GameHookv|||fine"
  "game/frame/a.cpp|defines|SDL_WasInit|SDL2|game|SDL_WasInit (SDL2's): ${game_defines}"
  "game/frame/a.cpp|weakdefines|png_get_io_ptr|libpng|game|png_get_io_ptr (libpng's): ${game_defines}"
  "game/frame/a.cpp|defines|malloc|runtime|game|fine"
  "game/frame/a.cpp|defines|_Z25RegisterLibrarySubsystemsv||game|fine"
  "game/frame/a.cpp|weakdefines|_ZN10softrender10FlatWalkerILi0ELi0EE3RunEv||game|fine"
  "library/core/a.cpp|takes|png_get_io_ptr|libpng||png_get_io_ptr (libpng's): ${core_takes}"
  "library/core/a.cpp|takes|_Z13GraphicsFlushv||graphics|GraphicsFlush() (the library's graphics/): ${core_takes}"
  "library/core/a.cpp|takes|_Z11HelperTicksv||-|HelperTicks() (an object compiled outside library/ and game/): ${core_takes}"
  "library/core/a.cpp|takes|_Z7ZvAllocm|||ZvAlloc(unsigned long) (defined by no object of the link and no library of the table): ${core_takes}"
  "library/core/a.cpp|takes|_Z13PlatformTicksv||platform|fine"
  "library/core/a.cpp|weak|_Z8CoreHookv|||fine"
  "library/core/subsystem.cpp|takes|_Z25RegisterLibrarySubsystemsv||library|fine"
  "library/core/a.cpp|takes|_Z25RegisterLibrarySubsystemsv||library|RegisterLibrarySubsystems() (the library's library/*): ${core_takes}"
  "plant/helper.cpp|takes|SDL_GetTicks|SDL2||fine")
set(SOURCE "${WORK}")
function(judge_case object verb name owners rows)
  set(objects "${object}")
  set(rel_${object} "${object}")
  layer_of(layer_${object} "${object}")
  if(NOT object MATCHES "^(library|game)/")
    set(layer_${object} "-")
  endif()
  if(verb MATCHES "^(takes|weak)$")
    set(takes_${object} "${name}")
  endif()
  if(verb STREQUAL "weak")
    set(weak_${object} "${name}")
  elseif(verb STREQUAL "defines")
    set(defs_${object} "${name}")
  elseif(verb STREQUAL "weakdefines")
    set(weakdefs_${object} "${name}")
  endif()
  set(owners_${name} "${owners}")
  set(defined_${name} "${rows}")
  set(lines "")
  judge_names()
  set(lines "${lines}" PARENT_SCOPE)
endfunction()
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields object verb name owners rows)
  string(REPLACE ";" "|" expect "${fields}")
  string(REPLACE "," ";" owners "${owners}")
  judge_case("${object}" "${verb}" "${name}" "${owners}" "${rows}")
  string(REGEX REPLACE "^weak$" "takes" said "${verb}")
  string(REGEX REPLACE "^weakdefines$" "defines" said "${said}")
  string(FIND "${lines}" "${object}: ${said} ${expect}" found)
  if(expect STREQUAL "fine" AND NOT lines STREQUAL "")
    string(APPEND failures "${object} ${verb} ${name}: refused: ${lines}\n")
  elseif(NOT expect STREQUAL "fine" AND NOT (found EQUAL 0 AND lines MATCHES "^[^;]*$"))
    string(APPEND failures "${object} ${verb} ${name}: not '${expect}': '${lines}'\n")
  endif()
endforeach()

# The source an object was compiled from (@B/ in the build, @O/ outside the
# tree), the files the compiler read for it (@S/ in the compiler's own
# folders), then the start of its verdict after the file it names, or
# "fine"; "-" for no record. library/platform/window.h takes SDL2 in the
# text step's findings.
set(system "${WORK}/usr/include")
set(read_sdl "the compiler read ${system}/SDL2/SDL.h")
set(records
  "game/frame/a.cpp|library/include/zovav.h,@S/string,@S/bits/c++config.h,@S/stdio.h|fine"
  "game/frame/a.cpp|@S/SDL2/SDL.h|${read_sdl}: game/ files take from outside the tree only C++, C and POSIX headers (SDL2/SDL.h is SDL2's)"
  "game/frame/a.cpp|@S/tool/tool.h|the compiler read ${system}/tool/tool.h: game/ files take from outside the tree only C++, C and POSIX headers (no library of the table holds it)"
  "game/frame/a.cpp|library/core/alloc.h,@S/SDL2/SDL.h|the compiler read library/core/alloc.h (and 1 more): game/ files include only headers of game/, include/"
  "library/platform/sdl.cpp|@S/SDL2/SDL.h|fine"
  "library/core/a.cpp|library/platform/window.h,@S/SDL2/SDL.h|fine"
  "library/core/a.cpp|@S/SDL2/SDL.h|${read_sdl}: core/ files take from outside the tree only C++, C and POSIX headers and those of sanitizers (SDL2/SDL.h is SDL2's)"
  "library/graphics/a.cpp|library/graphics/direct3d/d3d.h|the compiler read library/graphics/direct3d/d3d.h: only graphics/direct3d/ includes its headers"
  "@B/generated/softrender/span.cpp|library/softrender/span.h|fine"
  "@B/icons/program_icons.cpp|game/frame/game_icons.h,library/include/zovav_host.h|fine"
  "@B/icons/program_icons.cpp|library/core/program_icons.h|the compiler read library/core/program_icons.h: game/ files include only headers of game/, include/"
  "@O/plant/helper.cpp||compiled from ${WORK}/outside/plant/helper.cpp, which no folder of library/ or game/ holds"
  "-||no record of the files the compiler read for it")
function(judge_record source reads)
  set(object "obj.o")
  set(SYSTEM_DIRS "${system}")
  set("written_library/platform/window.h" SDL2)
  if(source STREQUAL "-")
    set(records "${object}: deps not found\n")
  else()
    set(records "${object}: #deps 2, deps mtime 1 (VALID)\n    ${source}\n")
    foreach(read IN LISTS reads)
      string(APPEND records "    ${read}\n")
    endforeach()
    string(APPEND records "\n")
  endif()
  judge_records()
  set(verdict "${verdict_${object}}" PARENT_SCOPE)
endfunction()
foreach(case IN LISTS records)
  string(REPLACE "|" ";" fields "${case}")
  list(POP_FRONT fields source reads)
  string(REPLACE ";" "|" expect "${fields}")
  string(REPLACE "," ";" reads "${reads}")
  set(files "")
  foreach(file IN LISTS source reads)
    string(REPLACE "@S/" "${system}/" file "${file}")
    string(REPLACE "@B/" "${BUILD}/" file "${file}")
    string(REPLACE "@O/" "${WORK}/outside/" file "${file}")
    if(NOT file MATCHES "^(/|-$)")
      set(file "${WORK}/${file}")
    endif()
    list(APPEND files "${file}")
  endforeach()
  list(POP_FRONT files source)
  judge_record("${source}" "${files}")
  string(FIND "${verdict}" ": ${expect}" at)
  if(expect STREQUAL "fine" AND NOT verdict STREQUAL "")
    string(APPEND failures "${case}: refused: ${verdict}\n")
  elseif(NOT expect STREQUAL "fine" AND at EQUAL -1)
    string(APPEND failures "${case}: not '${expect}': '${verdict}'\n")
  endif()
endforeach()

# A defined name and the words it is declared by.
set(names
  "_Z7ZvAllocm|ZvAlloc"
  "_ZN10softrender18SimdLevelAvailableEv|softrender::SimdLevelAvailable"
  "_ZNK5Graph4DrawEv|Graph::Draw"
  "_ZN10softrender6detail4FillIiEEvT_|softrender::Fill"
  "_ZN5GraphC2Ev|"
  "SDL_WasInit|SDL_WasInit"
  "_ZTV5Graph|")
foreach(case IN LISTS names)
  string(REGEX MATCH "^(.*)[|](.*)$" _ "${case}")
  name_words(words "${CMAKE_MATCH_1}")
  if(NOT words STREQUAL CMAKE_MATCH_2)
    string(APPEND failures "${CMAKE_MATCH_1} gives '${words}', not '${CMAKE_MATCH_2}'\n")
  endif()
endforeach()

# A core/ header's text (@ for a semicolon, which would split the list),
# then the word its breach line names, or "fine";
# graphics/ defines GraphicsFlush and softrender::SimdLevelAvailable, core/
# CoreTicks and Clock::Now.
set(SOURCE "${WORK}")
set(word_rows_GraphicsFlush graphics)
set(word_rows_softrender::SimdLevelAvailable graphics)
set(outer_of_SimdLevelAvailable softrender)
set(word_rows_CoreTicks core)
set(word_rows_Clock::Now core)
set(outer_of_Now Clock)
set(headers
  [=[void GraphicsFlush()@|GraphicsFlush]=]
  [=[inline void Flush() { GraphicsFlush()@ }|GraphicsFlush]=]
  [=[namespace softrender { int SimdLevelAvailable()@ }|softrender::SimdLevelAvailable]=]
  [=[inline int Simd() { return softrender::SimdLevelAvailable()@ }|softrender::SimdLevelAvailable]=]
  [=[inline int SimdLevelAvailable() { return 0@ }|fine]=]
  [=[struct Pool { int SimdLevelAvailable()@ }@|fine]=]
  [=[inline void Use(Clock& c) { c.Now()@ CoreTicks()@ }|fine]=]
  [=[// GraphicsFlush() is graphics/' own|fine]=]
  [=[const char* name = "GraphicsFlush"@|fine]=])
string(ASCII 59 semicolon)
set(number 0)
foreach(case IN LISTS headers)
  string(REGEX MATCH "^(.*)[|](.*)$" _ "${case}")
  string(REPLACE "@" "${semicolon}" text "${CMAKE_MATCH_1}")
  set(expect "${CMAKE_MATCH_2}")
  math(EXPR number "${number} + 1")
  set(header "library/core/case${number}.h")
  file(WRITE "${WORK}/${header}" "#pragma once\n${text}\n")
  judge_header(lines "${header}")
  if(expect STREQUAL "fine" AND NOT lines STREQUAL "")
    string(APPEND failures "refused '${text}': ${lines}\n")
  elseif(NOT expect STREQUAL "fine" AND NOT lines MATCHES "^${header}: declares ${expect} \\(the library's graphics/\\): core/ headers")
    string(APPEND failures "'${text}' not refused for ${expect}: '${lines}'\n")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()

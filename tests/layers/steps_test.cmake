# The link step's parts on their own, on planted cases: the options of a link
# command that bind names, the words a defined name is declared by, and a
# header of the library judged by the words its row may take.
#   cmake -DSTEPS=<scripts/layers> -DWORK=<scratch folder> -P steps_test.cmake
cmake_minimum_required(VERSION 3.20)
foreach(step IN ITEMS rows names options)
  include("${STEPS}/${step}.cmake")
endforeach()
set(failures "")

# A link command for `velmora`, then the option named in its breach line, or
# "fine". The compiler comes first; only the command writing the target is
# read.
set(commands
  [=[c++ -O2 main.o -o velmora libgame.a -lSDL2|fine]=]
  [=[c++ main.o -o velmora -Wl,--as-needed,--defsym=Alloc=_Z7ZvAllocm|-Wl,--as-needed,--defsym=Alloc=_Z7ZvAllocm]=]
  [=[c++ main.o -o velmora -Xlinker --wrap=malloc|--wrap=malloc]=]
  [=[c++ main.o -o velmora -Wl,-u,ZvAlloc|-Wl,-u,ZvAlloc]=]
  [=[c++ main.o -o velmora -uZvAlloc|-uZvAlloc]=]
  [=[c++ main.o -o velmora @more.rsp|@more.rsp]=]
  [=[c++ main.o -o velmora bind.ld|bind.ld, which the linker reads as a linker script]=]
  [=[c++ main.o -o velmora -L /opt/lib -l SDL2 -z now|fine]=]
  [=[c++ -c a.cpp -o a.o -Wl,--defsym=X=Y && c++ a.o -o velmora|fine]=])
foreach(case IN LISTS commands)
  string(REGEX MATCH "^(.*)[|](.*)$" _ "${case}")
  set(command "${CMAKE_MATCH_1}")
  set(expect "${CMAKE_MATCH_2}")
  judge_link_command(lines velmora "${command}")
  if(expect STREQUAL "fine" AND NOT lines STREQUAL "")
    string(APPEND failures "refused '${command}': ${lines}\n")
  elseif(NOT expect STREQUAL "fine" AND NOT lines MATCHES "^velmora: links with ${expect}[,:]")
    string(APPEND failures "'${command}' not refused for ${expect}: '${lines}'\n")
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

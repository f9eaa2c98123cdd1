# The layer check as the build runs it, on a small project wired by the
# build's own steps: a clean tree builds, and a second build does nothing; a
# build flag that includes SDL into the game stops the build at the record of
# what the compiler included, and so does the next build; a symbolic link
# that hands the game an inner header of the library stops it before the
# library compiles.
#   cmake -DSTEPS=<check_layers_steps.cmake> -DCXX=<compiler> -DNINJA=<ninja>
#         -DWORK=<scratch folder> -P build_plants.cmake
cmake_minimum_required(VERSION 3.20)
set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${tree}/library/include/zovav.h" "#pragma once\nint ZoVav_Version();\n")
file(WRITE "${tree}/library/core/alloc.h" "#pragma once\nvoid* InnerAlloc(unsigned size);\n")
file(WRITE "${tree}/library/core/core.cpp"
     "#include <zovav.h>\n#include <cstdlib>\n#include \"core/alloc.h\"\n"
     "int ZoVav_Version() { return 1; }\nvoid* InnerAlloc(unsigned size) { return std::malloc(size); }\n")
file(WRITE "${tree}/game/frame/game.cpp" "#include <zovav.h>\nint GameVersion() { return ZoVav_Version(); }\n")
file(WRITE "${tree}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.20)
project(plants CXX)
add_library(zovav STATIC library/core/core.cpp)
target_include_directories(zovav PUBLIC library/include PRIVATE library)
add_library(velmora_game STATIC game/frame/game.cpp)
target_include_directories(velmora_game PUBLIC game)
target_link_libraries(velmora_game PUBLIC zovav)
if(PLANT_FLAG)
  target_compile_options(velmora_game PRIVATE -include SDL2/SDL.h)
endif()
include(\"${STEPS}\")
zv_check_layers(zovav zovav velmora_game)
")

set(failures "")
# Builds the project and checks the build's outcome and a line of its output.
function(build_expecting what expect_ok line)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_ok AND NOT result EQUAL 0)
    string(APPEND failures "${what}: the build failed:\n${out}\n")
  elseif(NOT expect_ok AND result EQUAL 0)
    string(APPEND failures "${what}: the build passed:\n${out}\n")
  elseif(NOT out MATCHES "${line}")
    string(APPEND failures "${what}: no line matching '${line}' in:\n${out}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
function(configure plant_flag)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_MAKE_PROGRAM=${NINJA} -DPLANT_FLAG=${plant_flag}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the project does not configure:\n${out}")
  endif()
endfunction()

configure(OFF)
build_expecting("a clean tree" ON "Linking CXX static library libvelmora_game.a")
build_expecting("a second build" ON "no work to do")

configure(ON)
set(read "game/frame/game.cpp: the compiler read /usr/include/SDL2/[A-Za-z_]+\\.h[^:]*: game/ files take from outside the tree only C\\+\\+, C and POSIX headers")
build_expecting("-include SDL2/SDL.h on the game" OFF "${read}")
build_expecting("-include SDL2/SDL.h on the game, built again" OFF "${read}")

configure(OFF)
file(CREATE_LINK ../../library/core/alloc.h "${tree}/game/frame/x.h" SYMBOLIC)
file(APPEND "${tree}/game/frame/game.cpp" "#include \"frame/x.h\"\nvoid* GameBuffer() { return InnerAlloc(16); }\n")
build_expecting("a link to an inner header in game/" OFF "game/frame/x.h: is a symbolic link")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()

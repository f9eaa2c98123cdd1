# Another project takes the tree in with add_subdirectory, with Make (a
# newcomer's default, not the Ninja the tree's own build needs), a Release
# build with link-time optimisation, and -Wpedantic and the old string ABI of
# GCC's standard library among its flags: it has the library without the game,
# its tools and the layer check; the library compiles without a warning and
# without -Werror of its own, and to an archive with no folder of the build
# machine; the project's install holds its own programs and shared library
# alone, and they run headless to a clean end.
#   cmake -DSOURCE=<source root> -DCXX=<compiler> -DWORK=<scratch folder> -DJOBS=<n> -P add_subdirectory.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)
set(build "${WORK}/build")
set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")

run("configuring a project that takes the tree in with add_subdirectory"
    ${CMAKE_COMMAND} -S "${SOURCE}/tests/outside/program" -B "${build}" -G "Unix Makefiles"
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
    "-DCMAKE_CXX_FLAGS=-Wpedantic -D_GLIBCXX_USE_CXX11_ABI=0"
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DZOVAV_TREE=${SOURCE})
run("listing the targets" ${CMAKE_COMMAND} --build "${build}" --target help)
if(NOT run_out MATCHES "\\.\\.\\. zovav\n")
  message(FATAL_ERROR "the project taking the tree in has no target zovav:\n${run_out}")
endif()
foreach(left_out IN ITEMS velmora velmora_game velmora_headless zovav_layers painter)
  if(run_out MATCHES "\\.\\.\\. ${left_out}\n")
    message(FATAL_ERROR "the project taking the tree in builds ${left_out}, which the library alone leaves out")
  endif()
endforeach()

run("building the project" ${CMAKE_COMMAND} --build "${build}" -j ${JOBS})
string(REGEX MATCHALL "[^\n]*warning:[^\n]*" warnings "${run_out}")
if(warnings)
  list(JOIN warnings "\n" warnings)
  message(FATAL_ERROR "the build under the project's -Wpedantic warns:\n${warnings}")
endif()
file(READ "${build}/compile_commands.json" commands)
if(commands MATCHES "-Werror")
  message(FATAL_ERROR "the tree taken in makes warnings errors in the project's build")
endif()
if(NOT commands MATCHES "-flto")
  message(FATAL_ERROR "the project's build compiles without link-time optimisation")
endif()
no_build_paths("${build}/zovav/libzovav.a" "${SOURCE}" "${WORK}")

run("installing the project" ${CMAKE_COMMAND} --install "${build}" --prefix "${prefix}")
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
if(NOT installed STREQUAL "bin/outside_program;bin/own_names_program;bin/shared_library_program;lib/liboutside_life.so")
  message(FATAL_ERROR "the project's install holds more than its programs and shared library: ${installed}")
endif()
run_program("taking the tree in" "${prefix}/bin/outside_program")
run_program("with names the library has inside, taking the tree in" "${prefix}/bin/own_names_program")
run_program("through a shared library of its own, taking the tree in" "${prefix}/bin/shared_library_program")

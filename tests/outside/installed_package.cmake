# The library as a newcomer takes it: the build's `cmake --install` into a
# folder of its own, then a program built there with find_package(ZoVav) and
# one built with pkg-config alone, each run headless to a clean end.
#   cmake -DBUILD=<the library's build folder> -DSOURCE=<source root> -DCXX=<compiler>
#         -DLIBDIR=<install's library folder> -DWORK=<scratch folder> -P installed_package.cmake
cmake_minimum_required(VERSION 3.20)
set(prefix "${WORK}/prefix")
set(program "${SOURCE}/tests/outside/program")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/run")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
endfunction()

# Headless, in a start-up folder of its own (the library writes Log.txt there).
function(run_program what path)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "${path}"
                  WORKING_DIRECTORY "${WORK}/run" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    file(READ "${WORK}/run/Log.txt" log)
    message(FATAL_ERROR "the program ${what} ended with ${result} (1 start, 2 message pass, 3 flip, 4 end):\n"
                        "${out}\nLog.txt:\n${log}")
  endif()
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")

run("configuring the program with find_package(ZoVav)"
    ${CMAKE_COMMAND} -S "${program}" -B "${WORK}/find_package" -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${prefix})
run("building the program with find_package(ZoVav)" ${CMAKE_COMMAND} --build "${WORK}/find_package")
run_program("built with find_package(ZoVav)" "${WORK}/find_package/outside_program")

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs zovav
                RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config knows no zovav in ${prefix}:\n${errors}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run("building the program with pkg-config"
    ${CXX} "${program}/outside_program.cc" ${flags} -o "${WORK}/pkg_config_program")
run_program("built with pkg-config" "${WORK}/pkg_config_program")

# The library as a newcomer takes it: the build's `cmake --install` into a
# folder of its own, then the programs built there with find_package(ZoVav
# 2.23) (one of them defining names the library uses inside, one calling it
# through a shared library of its own) and one built with pkg-config alone,
# each run headless to a clean end; the package's version file takes the
# versions of its major version up to its own; zovav.h, pkg-config and the
# package give one version, in numbers find_package takes; the archive holds
# no folder of the build machine.
#   cmake -DBUILD=<the library's build folder> -DSOURCE=<source root> -DCXX=<compiler>
#         -DLIBDIR=<install's library folder> -DWORK=<scratch folder> -P installed_package.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)
set(prefix "${WORK}/prefix")
set(program "${SOURCE}/tests/outside/program")
file(REMOVE_RECURSE "${WORK}")

run("cmake --install" ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
no_build_paths("${prefix}/${LIBDIR}/libzovav.a" "${SOURCE}" "${BUILD}")

# Asked version | taken
set(versions "2.23.1|TRUE" "2.23|TRUE" "2|TRUE" "2.0|TRUE" "2.23.2|FALSE" "2.24|FALSE" "3.0|FALSE" "1.9|FALSE")
foreach(row IN LISTS versions)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 PACKAGE_FIND_VERSION)
  list(GET row 1 expected)
  string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}.0")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  include("${prefix}/${LIBDIR}/cmake/ZoVav/ZoVavConfigVersion.cmake")
  if(NOT PACKAGE_VERSION_COMPATIBLE STREQUAL expected)
    message(FATAL_ERROR "the package ${PACKAGE_VERSION} answers ${PACKAGE_VERSION_COMPATIBLE} to version "
                        "${PACKAGE_FIND_VERSION}, not ${expected}")
  endif()
endforeach()

run("configuring the programs with find_package(ZoVav 2.23)"
    ${CMAKE_COMMAND} -S "${program}" -B "${WORK}/find_package" -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${prefix})
run("building the programs with find_package(ZoVav 2.23)" ${CMAKE_COMMAND} --build "${WORK}/find_package")
run_program("built with find_package(ZoVav)" "${WORK}/find_package/outside_program")
run_program("with names the library has inside, built with find_package(ZoVav)"
            "${WORK}/find_package/own_names_program")
run_program("through a shared library of its own, built with find_package(ZoVav)"
            "${WORK}/find_package/shared_library_program")

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs zovav
                RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config knows no zovav in ${prefix}:\n${errors}")
endif()
execute_process(COMMAND ${PKG_CONFIG} --modversion zovav OUTPUT_VARIABLE pkg_config_version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(STRINGS "${SOURCE}/library/include/zovav.h" header_version REGEX "^#define ZOVAV_VERSION ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" header_version "${header_version}")
if(NOT (header_version STREQUAL pkg_config_version AND header_version STREQUAL PACKAGE_VERSION)
   OR NOT header_version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
  message(FATAL_ERROR "the versions differ or find_package cannot take them: zovav.h ${header_version}, "
                      "pkg-config ${pkg_config_version}, the package ${PACKAGE_VERSION}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run("building the program with pkg-config"
    ${CXX} "${program}/outside_program.cc" ${flags} -o "${WORK}/pkg_config_program")
run_program("built with pkg-config" "${WORK}/pkg_config_program")

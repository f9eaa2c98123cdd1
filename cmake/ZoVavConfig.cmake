# The installed ZoVav for find_package(ZoVav): the target ZoVav::zovav, the
# static library with its public headers, linking the outside libraries the
# library's own build found with the same deps files. A library missing makes
# the package "not found" (an error only where the caller asked REQUIRED),
# as find_dependency does for CMake packages.
include(CMakeFindDependencyMacro)
find_dependency(PkgConfig)
macro(zv_find_package name)
  find_dependency(${name})
endmacro()
macro(zv_pkg_check_modules prefix)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${ARGN})
  if(NOT ${prefix}_FOUND)
    string(REPLACE ";" " " zovav_modules "${ARGN}")
    set(ZoVav_NOT_FOUND_MESSAGE "ZoVav could not be found because pkg-config could not find all of: ${zovav_modules}.")
    set(ZoVav_FOUND FALSE)
    return()
  endif()
endmacro()
file(GLOB zovav_deps_files ${CMAKE_CURRENT_LIST_DIR}/deps/*.cmake)
foreach(zovav_deps_file IN LISTS zovav_deps_files)
  # A deps file's failed look-up returns from that file alone.
  include(${zovav_deps_file})
  if(DEFINED ZoVav_FOUND AND NOT ZoVav_FOUND)
    return()
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/ZoVavTargets.cmake)

# The installed ZoVav for find_package(ZoVav): the target ZoVav::zovav, the
# static library with its public headers, linking the outside libraries the
# library's own build found with the same deps files.
find_package(PkgConfig REQUIRED)
file(GLOB zovav_deps_files ${CMAKE_CURRENT_LIST_DIR}/deps/*.cmake)
foreach(zovav_deps_file IN LISTS zovav_deps_files)
  include(${zovav_deps_file})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/ZoVavTargets.cmake)

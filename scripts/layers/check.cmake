# The build's wiring of the layer check (rows in library/layers.txt): the
# text step before the judged targets compile, the link step each time a
# judged target links (so a build that changes nothing judges nothing, and
# one that failed the step links and judges again). The link step reads
# Ninja's graph and records, so the build needs a Ninja generator, and the
# names objects and libraries define with readelf (and sed, awk, grep, sort)
# and c++filt.
#   zv_check_layers(JUDGED <judged targets>... [REMADE <archives made of a judged one's objects>...])
function(zv_check_layers)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "JUDGED;REMADE")
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    message(FATAL_ERROR "The layer check reads what the compiler included from Ninja's records: "
                        "configure with -G Ninja (got '${CMAKE_GENERATOR}').")
  endif()
  set(steps ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(NOT CMAKE_READELF)
    message(FATAL_ERROR "The layer check reads the names objects and libraries define with readelf: "
                        "the toolchain has none.")
  endif()
  find_program(ZV_CXXFILT NAMES c++filt llvm-cxxfilt REQUIRED)
  set(libraries ${CMAKE_BINARY_DIR}/zovav_layers_libraries.txt)
  include(${steps}/libraries.cmake)
  zv_layers_libraries(${libraries} ${CMAKE_CXX_COMPILER} ${CMAKE_READELF})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/library/* ${CMAKE_SOURCE_DIR}/game/*)
  list(FILTER files EXCLUDE REGEX "(\\.cmake|/CMakeLists\\.txt)$")
  file(GLOB step_files ${steps}/*.cmake)
  set(taken ${CMAKE_BINARY_DIR}/zovav_layers.checked)
  add_custom_command(OUTPUT ${taken}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DTAKEN=${taken} -P ${steps}/text.cmake
    DEPENDS ${files} ${step_files}
    COMMENT "Checking the layers of the library and the game"
    VERBATIM)
  add_custom_target(zovav_layers DEPENDS ${taken})
  # The judged targets' files and those remade of them: an archive judged at
  # its own link is not judged again where it is linked.
  set(judged ${CMAKE_BINARY_DIR}/zovav_layers.judged)
  set(judged_files "")
  foreach(target IN LISTS arg_JUDGED arg_REMADE)
    string(APPEND judged_files "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${judged} CONTENT "${judged_files}")
  # Each judged target compiles after the text step, which its link step reads.
  foreach(target IN LISTS arg_JUDGED)
    add_dependencies(${target} zovav_layers)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DTAKEN=${taken} -DBUILD=${CMAKE_BINARY_DIR}
              -DNINJA=${CMAKE_MAKE_PROGRAM} "-DSYSTEM_DIRS=${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}"
              -DREADELF=${CMAKE_READELF} -DCXXFILT=${ZV_CXXFILT} -DLIBRARIES=${libraries} -DJUDGED=${judged}
              -DTARGET_FILE=$<TARGET_FILE:${target}> -P ${steps}/link.cmake
      VERBATIM)
  endforeach()
endfunction()

# How the build runs check_layers.cmake: its text step before a target
# compiles, its record step on the objects of each judged target each time
# that target links (so a build that changes nothing judges nothing, and one
# that failed the step links and judges again). The record step reads Ninja's
# records of the compiler's dependency files, so the build needs a Ninja
# generator.
#   zv_check_layers(<target compiled after the text step> <judged targets>...)
function(zv_check_layers first)
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    message(FATAL_ERROR "The layer check reads what the compiler included from Ninja's records: "
                        "configure with -G Ninja (got '${CMAKE_GENERATOR}').")
  endif()
  set(check ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_layers.cmake)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/library/* ${CMAKE_SOURCE_DIR}/game/*)
  list(FILTER files EXCLUDE REGEX "(\\.cmake|/CMakeLists\\.txt)$")
  set(taken ${CMAKE_BINARY_DIR}/zovav_layers.checked)
  add_custom_command(OUTPUT ${taken}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DTAKEN=${taken} -P ${check}
    DEPENDS ${files} ${check}
    COMMENT "Checking the layers of the library and the game"
    VERBATIM)
  add_custom_target(zovav_layers DEPENDS ${taken})
  add_dependencies(${first} zovav_layers)
  foreach(target IN LISTS ARGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DTAKEN=${taken} -DBUILD=${CMAKE_BINARY_DIR}
              -DNINJA=${CMAKE_MAKE_PROGRAM} "-DSYSTEM_DIRS=${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}"
              "-DOBJECTS=$<TARGET_OBJECTS:${target}>" -P ${check}
      VERBATIM)
  endforeach()
endfunction()

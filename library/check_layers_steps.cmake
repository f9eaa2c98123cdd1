# How the build runs check_layers.cmake: its text step before a target
# compiles, its link step each time a judged target links (so a build that
# changes nothing judges nothing, and one that failed the step links and
# judges again). The link step finds what the link takes in Ninja's graph and
# reads Ninja's records of the compiler's dependency files, so the build
# needs a Ninja generator; it reads the objects' names with the toolchain's
# readelf and c++filt, and the libraries' with its nm.
#   zv_check_layers(<target compiled after the text step> <judged targets>...)
function(zv_check_layers first)
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    message(FATAL_ERROR "The layer check reads what the compiler included from Ninja's records: "
                        "configure with -G Ninja (got '${CMAKE_GENERATOR}').")
  endif()
  set(check ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_layers.cmake)
  include(${check})
  get_filename_component(binutils "${CMAKE_NM}" DIRECTORY)
  find_program(ZV_CXXFILT NAMES c++filt HINTS "${binutils}" REQUIRED)
  # The names each library of the table defines, found once here in the
  # folders the compiler's linker searches (a library not installed defines
  # nothing), as CMake code for the link step to include.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs OUTPUT_VARIABLE search)
  string(REGEX MATCH "\nlibraries: =?([^\n]*)" _ "\n${search}")
  string(REPLACE ":" ";" search_dirs "${CMAKE_MATCH_1}")
  set(shared "")
  set(static "")
  set(owners "")
  foreach(row IN LISTS library_files)
    string(REGEX MATCH "^([^ ]+) +(.*)$" _ "${row}")
    set(library "${CMAKE_MATCH_1}")
    string(REPLACE " " ";" names "${CMAKE_MATCH_2}")
    foreach(name IN LISTS names)
      foreach(dir IN LISTS search_dirs)
        if(EXISTS "${dir}/${name}")
          get_filename_component(path "${dir}/${name}" REALPATH)
          # A line of nm -A -P: the file (and an archive's member), then
          # the name and its type.
          if(path MATCHES "\\.a$")
            list(APPEND static "${path}")
            set(file "${path}.*")
          else()
            list(APPEND shared "${path}")
            set(file "${path}")
          endif()
          list(APPEND owners -e "s|^${file}: \\([^ ]*\\) [A-Za-z] .*|list(APPEND \"owners_\\1\" ${library})|p")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  # Read again only when the table, the files found or one of them changed.
  set(libraries ${CMAKE_BINARY_DIR}/zovav_layers_libraries.cmake)
  set(fresh ON)
  if(NOT EXISTS ${libraries} OR ${check} IS_NEWER_THAN ${libraries}
     OR NOT "${shared};${static}" STREQUAL "${ZV_LAYERS_LIBRARY_FILES}")
    set(fresh OFF)
  endif()
  foreach(path IN LISTS shared static)
    if(${path} IS_NEWER_THAN ${libraries})
      set(fresh OFF)
    endif()
  endforeach()
  if(NOT fresh)
    file(WRITE ${libraries} "")
    foreach(kind IN ITEMS shared static)
      if(kind STREQUAL "shared")
        set(flags -D --defined-only --without-symbol-versions)
      else()
        set(flags -g --defined-only)
      endif()
      if(NOT "${${kind}}" STREQUAL "")
        execute_process(COMMAND ${CMAKE_NM} -A -P ${flags} ${${kind}} COMMAND sed -n ${owners}
                        OUTPUT_VARIABLE code ERROR_QUIET)
        file(APPEND ${libraries} "${code}")
      endif()
    endforeach()
    set(ZV_LAYERS_LIBRARY_FILES "${shared};${static}" CACHE INTERNAL "The files the layer check read the libraries' names from")
  endif()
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
  # The judged targets' files: an archive judged at its own link is not
  # judged again where it is linked.
  set(judged ${CMAKE_BINARY_DIR}/zovav_layers.judged)
  set(judged_files "")
  foreach(target IN LISTS ARGN)
    string(APPEND judged_files "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${judged} CONTENT "${judged_files}")
  foreach(target IN LISTS ARGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DTAKEN=${taken} -DBUILD=${CMAKE_BINARY_DIR}
              -DNINJA=${CMAKE_MAKE_PROGRAM} "-DSYSTEM_DIRS=${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}"
              -DREADELF=${CMAKE_READELF} -DCXXFILT=${ZV_CXXFILT} -DLIBRARIES=${libraries} -DJUDGED=${judged}
              -DTARGET_FILE=$<TARGET_FILE:${target}> -P ${check}
      VERBATIM)
  endforeach()
endfunction()

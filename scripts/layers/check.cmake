# The build's wiring of the layer check (rows in library/layers.txt): the
# text step before a target compiles, the link step each time a judged
# target links (so a build that changes nothing judges nothing, and one that
# failed the step links and judges again). The link step reads Ninja's graph
# and records, so the build needs a Ninja generator, and the names objects
# and libraries define with readelf (and sed, awk, grep, sort) and c++filt.
#   zv_check_layers(<target compiled after the text step> <judged targets>...)
function(zv_check_layers first)
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    message(FATAL_ERROR "The layer check reads what the compiler included from Ninja's records: "
                        "configure with -G Ninja (got '${CMAKE_GENERATOR}').")
  endif()
  set(steps ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  include(${steps}/rows.cmake)
  if(NOT CMAKE_READELF)
    message(FATAL_ERROR "The layer check reads the names objects and libraries define with readelf: "
                        "the toolchain has none.")
  endif()
  find_program(ZV_CXXFILT NAMES c++filt llvm-cxxfilt REQUIRED)
  # The files of the files rows, as the compiler's linker finds them (a
  # library not installed defines nothing).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-search-dirs OUTPUT_VARIABLE search)
  string(REGEX MATCH "\nlibraries: =?([^\n]*)" _ "\n${search}")
  string(REPLACE ":" ";" search_dirs "${CMAKE_MATCH_1}")
  set(found "")
  foreach(row IN LISTS files_rows)
    string(REPLACE " " ";" names "${row}")
    list(POP_FRONT names library)
    foreach(name IN LISTS names)
      foreach(dir IN LISTS search_dirs)
        if(EXISTS "${dir}/${name}")
          get_filename_component(path "${dir}/${name}" REALPATH)
          list(APPEND found "${library}" "${path}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
  # The names each defines, a line "<library> <name>" each, read again only
  # when the table, the files found or one of them changed.
  set(libraries ${CMAKE_BINARY_DIR}/zovav_layers_libraries.txt)
  set(fresh ON)
  if(NOT EXISTS ${libraries} OR ${layers_table} IS_NEWER_THAN ${libraries}
     OR NOT "${found}" STREQUAL "${ZV_LAYERS_LIBRARY_FILES}")
    set(fresh OFF)
  endif()
  foreach(path IN LISTS found)
    if(IS_ABSOLUTE "${path}" AND "${path}" IS_NEWER_THAN ${libraries})
      set(fresh OFF)
    endif()
  endforeach()
  if(NOT fresh)
    # What C's, C++'s and POSIX's headers but <dlfcn.h> declare: every word
    # of them, preprocessed as a file of the tree is (with the checks of
    # fortified builds, whose calls they name).
    set(standard ${CMAKE_BINARY_DIR}/zovav_layers_standard.txt)
    set(program "#if __has_include(<bits/stdc++.h>)\n#include <bits/stdc++.h>\n#endif\n#include <cxxabi.h>\n")
    list(REMOVE_ITEM posix_headers dlfcn.h)
    foreach(header IN LISTS posix_headers)
      string(APPEND program "#if __has_include(<${header}>)\n#include <${header}>\n#endif\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/zovav_layers_standard.cpp "${program}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -E -P -O2 -D_GNU_SOURCE -D_FORTIFY_SOURCE=2
                            ${CMAKE_BINARY_DIR}/zovav_layers_standard.cpp
                    COMMAND grep -o -E "[A-Za-z_][A-Za-z0-9_]*"
                    COMMAND sort -u
                    OUTPUT_FILE ${standard} RESULTS_VARIABLE results ERROR_VARIABLE errors)
    if(NOT results MATCHES "^0;0;0$")
      message(FATAL_ERROR "The layer check could not read the standard headers:\n${errors}")
    endif()
    file(WRITE ${libraries} "")
    set(pairs "${found}")
    while(NOT pairs STREQUAL "")
      # A shared library's exported names, an archive's global ones, without
      # their versions; of "system", those the standard headers declare and
      # the instrumentation's calls are "runtime".
      list(POP_FRONT pairs library path)
      if(path MATCHES "\\.a$")
        set(table -sW)
      else()
        set(table --dyn-syms -W)
      endif()
      execute_process(COMMAND ${CMAKE_READELF} ${table} ${path}
                      COMMAND sed -n "s/^ *[0-9]*: [0-9a-f]* *[0-9a-fx]* [A-Z_]* *\\(GLOBAL\\|WEAK\\|UNIQUE\\) *[A-Z]* *[0-9][0-9]* \\([^@ ]*\\).*/\\2/p"
                      COMMAND awk -v library=${library} -v standard=${standard} -v instrumentation=${runtime_names}
                              "BEGIN { while ((getline name < standard) > 0) declared[name] = 1 }
                               { owner = library
                                 if ($1 ~ instrumentation || (library == \"system\" && $1 in declared)) owner = \"runtime\"
                                 print owner, $1 }"
                      OUTPUT_VARIABLE lines ERROR_QUIET)
      file(APPEND ${libraries} "${lines}")
    endwhile()
    set(ZV_LAYERS_LIBRARY_FILES "${found}" CACHE INTERNAL "The files the layer check read the libraries' names from")
  endif()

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
              -DTARGET_FILE=$<TARGET_FILE:${target}> -P ${steps}/link.cmake
      VERBATIM)
  endforeach()
endfunction()

# The libraries step, at configure time (in the configure's own process,
# which runs it at every configure and regeneration): the names each library
# of the files rows defines, a line "<library> <name>" each in OUT, read
# again only when the table, the files found or one of them changed (a
# library not installed defines nothing). Of "system", the names C's, C++'s
# and POSIX's headers but <dlfcn.h> declare, and every library's
# instrumentation calls, are "runtime".
#   zv_layers_libraries(<OUT file> <compiler> <readelf>)
function(zv_layers_libraries OUT CXX READELF)
  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rows.cmake")
  execute_process(COMMAND ${CXX} -print-search-dirs OUTPUT_VARIABLE search)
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
  set(fresh OFF)
  if(EXISTS "${OUT}.files" AND EXISTS "${OUT}" AND NOT "${layers_table}" IS_NEWER_THAN "${OUT}")
    file(READ "${OUT}.files" before)
    set(fresh ON)
    if(NOT before STREQUAL found)
      set(fresh OFF)
    endif()
    foreach(path IN LISTS found)
      if(IS_ABSOLUTE "${path}" AND "${path}" IS_NEWER_THAN "${OUT}")
        set(fresh OFF)
      endif()
    endforeach()
  endif()
  if(fresh)
    return()
  endif()

  # Every word of the standard headers, preprocessed as a file of the tree is
  # (with the checks of fortified builds, whose calls they name).
  set(standard "${OUT}.standard")
  set(program "#if __has_include(<bits/stdc++.h>)\n#include <bits/stdc++.h>\n#endif\n#include <cxxabi.h>\n")
  list(REMOVE_ITEM posix_headers dlfcn.h)
  foreach(header IN LISTS posix_headers)
    string(APPEND program "#if __has_include(<${header}>)\n#include <${header}>\n#endif\n")
  endforeach()
  file(WRITE "${standard}.cpp" "${program}")
  execute_process(COMMAND ${CXX} -E -P -O2 -D_GNU_SOURCE -D_FORTIFY_SOURCE=2 "${standard}.cpp"
                  COMMAND grep -o -E "[A-Za-z_][A-Za-z0-9_]*"
                  COMMAND sort -u
                  OUTPUT_FILE "${standard}" RESULTS_VARIABLE results ERROR_VARIABLE errors)
  if(NOT results MATCHES "^0;0;0$")
    message(FATAL_ERROR "layers: could not read the standard headers:\n${errors}")
  endif()
  # A shared library's exported names, an archive's global ones, without their
  # versions.
  file(WRITE "${OUT}" "")
  set(pairs "${found}")
  while(NOT pairs STREQUAL "")
    list(POP_FRONT pairs library path)
    set(table --dyn-syms -W)
    if(path MATCHES "\\.a$")
      set(table -sW)
    endif()
    execute_process(COMMAND ${READELF} ${table} ${path}
                    COMMAND sed -n "s/^ *[0-9]*: [0-9a-f]* *[0-9a-fx]* [A-Z_]* *\\(GLOBAL\\|WEAK\\|UNIQUE\\) *[A-Z]* *[0-9][0-9]* \\([^@ ]*\\).*/\\2/p"
                    COMMAND awk -v library=${library} -v standard=${standard} -v instrumentation=${runtime_names}
                            "BEGIN { while ((getline name < standard) > 0) declared[name] = 1 }
                             { owner = library
                               if ($1 ~ instrumentation || (library == \"system\" && $1 in declared)) owner = \"runtime\"
                               print owner, $1 }"
                    OUTPUT_VARIABLE lines ERROR_QUIET)
    file(APPEND "${OUT}" "${lines}")
  endwhile()
  file(WRITE "${OUT}.files" "${found}")
endfunction()

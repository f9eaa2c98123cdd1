# The object of the archive other programs link: the library's inner archive
# linked into one relocatable object in which only the public functions (those
# zovav.h and zovav_host.h declare) stay global, so a program may define any
# other name. Its section groups go too: a group the program's link dropped
# for its own copy would leave the library calling a discarded local copy.
#   cmake -DCXX=<compiler> -DLINKER=<ld> -DOBJCOPY=<objcopy> -DNM=<nm> -DINCLUDE=<library/include>
#         -DINNER=<inner archive> -DOUT=<object> -P zovav_public_object.cmake
cmake_minimum_required(VERSION 3.20)
set(work "${OUT}.parts")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}${errors}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

# names(<what> <list> <nm options>... <file>): the names nm lists, one a row.
function(names what list)
  run("${what}" ${NM} --format=posix ${ARGN})
  string(REGEX MATCHALL "[^\n]+" rows "${run_out}")
  set(found "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE " .*" "" name "${row}")
    list(APPEND found "${name}")
  endforeach()
  set(${list} "${found}" PARENT_SCOPE)
endfunction()

# The names the linker knows the public functions by: a file that takes the
# address of each function the headers declare (a line at the margin with a
# name and '(') leaves exactly those undefined, spelled by the compiler.
set(program "#include <zovav.h>\n#include <zovav_host.h>\nvoid* zovav_public_functions[] = {\n")
foreach(header IN ITEMS zovav.h zovav_host.h)
  file(STRINGS "${INCLUDE}/${header}" lines REGEX "^[A-Za-z].*[A-Za-z0-9_]\\(")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^(constexpr|struct|enum) ")
      string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" _ "${line}")
      string(APPEND program "    (void*)&${CMAKE_MATCH_1},\n")
    endif()
  endforeach()
endforeach()
file(WRITE "${work}/public.cpp" "${program}};\n")
run("compiling the public functions' list"
    ${CXX} -std=c++17 -I${INCLUDE} -c "${work}/public.cpp" -o "${work}/public.o")
names("reading the public functions' names" public --undefined-only "${work}/public.o")
list(JOIN public "\n" public_lines)
file(WRITE "${work}/public.txt" "${public_lines}\n")

run("linking the inner archive into one object"
    ${LINKER} -r --whole-archive "${INNER}" -o "${work}/all.o")
run("making all but the public functions local"
    ${OBJCOPY} --remove-section=.group --keep-global-symbols=${work}/public.txt "${work}/all.o" "${OUT}")
file(REMOVE "${work}/all.o")

# Every public function defined, nothing else global: a name of another kind
# that stayed global (GCC's "unique" symbols cannot be made local) or a public
# function the library lacks stops the build here.
names("reading the object's global names" defined --defined-only --extern-only "${OUT}")
set(missing ${public})
list(REMOVE_ITEM missing ${defined})
set(extra ${defined})
list(REMOVE_ITEM extra ${public})
if(missing OR extra)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "The library's public object is wrong.\n"
                      "Public functions not defined: ${missing}\nOther names left global: ${extra}")
endif()

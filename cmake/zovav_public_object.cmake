# The object of the library other programs link (and the version script of a
# shared library made of it): the library's inner archive linked into one
# relocatable object in which only the public functions (those zovav.h and
# zovav_host.h declare) stay global, so a program may define any other name.
# Its section groups go too: a group the program's link dropped for its own
# copy would leave the library calling a discarded local copy. The compiler
# links it, with the flags the inner objects were compiled with, so that with
# link-time optimisation the object holds machine code.
#   cmake -DCXX=<compiler> -DFLAGS=<file of its flags, one a line> -DOBJCOPY=<objcopy> -DNM=<nm>
#         -DNAMES=<object naming the public functions> -DINNER=<inner archive> -DOUT=<object>
#         -P zovav_public_object.cmake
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

# names(<what> <list> <nm options>... <file>): the names nm lists, one a row,
# each followed by its kind (T, U, w...).
function(names what list)
  run("${what}" ${NM} --format=posix ${ARGN})
  string(REGEX MATCHALL "[^\n]+" rows "${run_out}")
  set(found "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^[^ ]+ [^ ]+" row "${row}")
    list(APPEND found "${row}")
  endforeach()
  set(${list} "${found}" PARENT_SCOPE)
endfunction()

# The names the linker knows the public functions by: the object that takes
# the address of each leaves exactly those undefined.
names("reading the public functions' names" public --undefined-only "${NAMES}")
list(TRANSFORM public REPLACE " .*" "")
list(JOIN public "\n" public_lines)
file(WRITE "${work}/public.txt" "${public_lines}\n")
# A shared library of the object exports them alone: without the version
# script the linker's own names (_end, _edata...) would be exported too.
list(JOIN public ";\n    " public_lines)
file(WRITE "${work}/public.map" "{\n  global:\n    ${public_lines};\n  local: *;\n};\n")

file(STRINGS "${FLAGS}" flags)
run("linking the inner archive into one object"
    ${CXX} ${flags} -r -nostdlib -Wl,--whole-archive "${INNER}" -Wl,--no-whole-archive -o "${work}/all.o")
run("making all but the public functions local"
    ${OBJCOPY} --remove-section=.group --keep-global-symbols=${work}/public.txt "${work}/all.o" "${OUT}")
file(REMOVE "${work}/all.o")

# Every public function defined, nothing else global, and no weak reference
# that a program's name of any kind would fill: a name of another kind that
# stayed global (GCC's "unique" symbols cannot be made local) or a public
# function the library lacks stops the build here.
names("reading the object's global names" defined --defined-only --extern-only "${OUT}")
list(TRANSFORM defined REPLACE " .*" "")
set(missing ${public})
list(REMOVE_ITEM missing ${defined})
set(extra ${defined})
list(REMOVE_ITEM extra ${public})
names("reading the object's references" taken --undefined-only "${OUT}")
list(FILTER taken INCLUDE REGEX " [wv]$")
list(TRANSFORM taken REPLACE " .*" "")
if(missing OR extra OR taken)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "The library's public object is wrong.\n"
                      "Public functions not defined: ${missing}\nOther names left global: ${extra}\n"
                      "Weak references: ${taken}")
endif()

# The layer rules of the library and of the game above it, judged twice by
# the build: its text step reads the sources before the library compiles, its
# link step reads what the compiler included for each object a judged target
# links, and the names each object takes, once the target has linked. The
# rules, from the tables below:
#   - a file includes only headers of the folders its row of `layers` names;
#   - no file outside graphics/direct3d/ includes a header of the 3D back end;
#   - from outside the tree a file takes the C++ library's, C's and POSIX's
#     headers, and those of the libraries its folder's row of `outside_rows`
#     names, so the door (include/) and the game reach no dependency of the
#     library;
#   - the names an object leaves undefined come from what its layer may use:
#     for game/, game/'s own objects, the names the public headers declare
#     and the runtime (of the C library, only what its standard headers
#     declare, so nothing is loaded or looked up at run time by name); for a
#     folder of library/, the objects of the folders its row of `layers`
#     names, the runtime, the C library and the libraries of its row of
#     `outside_rows`;
#   - a game/ object defines no name a library object defines;
#   - a header of library/ declares and calls only names its folder's row
#     may take;
#   - a judged target links with no option that binds names.
# The text step reads every file under library/ and game/ but the CMake
# scripts, whatever its suffix, since the build compiles or includes any of
# them. An include through a macro is the header the macro's #define in the
# same file writes out; a macro defined in another file, or one the tree never
# defines (but a library's own header macros where the row takes that
# library), is refused, and so is a directive the check cannot read: one after
# a form feed, a vertical tab or a lone carriage return, or in a file holding
# a NUL byte. A symbolic link under library/ or game/ is refused, and so is
# `..` in the name of a header from outside the tree. An include is resolved
# as the compiler would (beside the including file for quoted names, then in
# the folders the library or the game compiles with), so relative paths and
# angle brackets count too; a name found in neither is outside the tree. Each
# breach is named with its file, line and include.
# With TAKEN, a tree without breaches gets there the outside libraries each
# of its files includes, for the link step.
#   cmake -DSOURCE=<source root, holding library/ and game/> [-DTAKEN=<file>] -P check_layers.cmake
# The link step takes from Ninja's graph every object the target's link
# takes (its own, an object library's, an archive's the build makes), so no
# object is linked unjudged; an archive the build does not make is refused.
# It judges each object by its source's row, and one compiled from outside
# library/ and game/ is refused. First every file the compiler read for it
# (Ninja's record of the compiler's -MD file), taken at its real path, so no
# spelling, link, generated header or build flag walks round the table;
# besides its row's libraries an object may take those the tree's headers it
# read include (TAKEN). Each breach is named with the source, the file read
# and the rule. Then the names it leaves undefined (its symbol table, read
# with readelf), against those the objects of the link define, those each
# library of `library_files` defines (LIBRARIES, found by the configure step)
# and the public headers' names; a weak reference nothing defines takes
# nothing. The names a game/ object defines, against those library objects
# define; the words each library header it read declares or calls, against
# the rows defining them. Each breach is named with the object (or header),
# the name and the rule. What it finds of an object is kept beside the build
# and read again only when the object, the check or TAKEN changed. Last the
# link's own command, for options that bind names. An archive that is a
# judged target itself (JUDGED) is judged at its own link.
#   cmake -DSOURCE=<source root> -DTAKEN=<the text step's file> -DBUILD=<Ninja build folder>
#         -DNINJA=<ninja> -DSYSTEM_DIRS=<the compiler's own include folders> -DREADELF=<readelf> -DCXXFILT=<c++filt>
#         -DLIBRARIES=<the libraries' names, "<library> <name>" a line> -DJUDGED=<file naming the judged targets' files>
#         -DTARGET_FILE=<the target's file> -P check_layers.cmake
# Included from another script, it gives that script its table alone.
cmake_minimum_required(VERSION 3.20)

# A row: a folder, then the folders whose headers its files may include.
# Bottom up: platform/ stands on nothing; core/ on platform/; the middle row
# on core/; graphics/ on softrender/ for its pixels and on sound/ for a
# movie's sound track. The door's headers include nothing of the library, so
# every folder may take the public types and declarations from them.
# "library" is the root's files, which tie the subsystems together; "game" is
# game/, which reaches the library through the door only.
set(layers
  "platform:   platform include"
  "core:       core platform include"
  "softrender: softrender core platform include"
  "input:      input core platform include"
  "sound:      sound core platform include"
  "network:    network core platform include"
  "graphics:   graphics softrender sound core platform include"
  "include:    include"
  "library:    library core platform softrender input sound network graphics include"
  "game:       game include")
foreach(row IN LISTS layers)
  string(REGEX MATCH "^([a-z0-9_]+): *(.*)$" _ "${row}")
  set(folder "${CMAKE_MATCH_1}")
  string(REGEX REPLACE " +" ";" below "${CMAKE_MATCH_2}")
  set(may_include_${folder} ${below})
endforeach()

# The libraries outside the tree, by the header names they are reached through
# (with the headers their own headers include, and the folder they install
# into where the compiler's folders reach them through it). FreeType also
# names its headers through macros of its own.
set(outside_libraries
  "SDL2           ^(SDL2/)?((_real_)?SDL[A-Za-z0-9_]*|begin_code|close_code)\\.h$"
  "OpenGL         ^GL/"
  "FreeType       ^(freetype2/)?(ft2build\\.h$|freetype/)"
  "fontconfig     ^fontconfig/"
  "FFmpeg         ^lib(av|sw)[a-z]+/"
  "ALSA           ^alsa/"
  "Linux          ^sys/"
  "x86-intrinsics ^([a-z0-9]+intrin|cpuid|mm3dnow|mm_malloc)\\.h$"
  "sanitizers     ^sanitizer/"
  "libmpg123      ^(mpg123|fmt123)\\.h$"
  "vorbisfile     ^(vorbis/(vorbisfile|codec)|ogg/[a-z_]+)\\.h$"
  "libpng         ^(libpng16/)?png(conf|libconf)?\\.h$"
  "libjpeg        ^(jpeglib|jerror|jconfig|jmorecfg)\\.h$")
set(library_names "")
foreach(entry IN LISTS outside_libraries)
  string(REGEX MATCH "^([^ ]+) +(.*)$" _ "${entry}")
  list(APPEND library_names "${CMAKE_MATCH_1}")
  set(headers_of_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
set(macros_of_FreeType "^FT_[A-Z0-9_]+_H$")
# The files that define each library's names, as the compiler's linker finds
# them; the compiler's intrinsics and Linux's sys/ headers (whose functions
# are the C library's) define none of their own. "runtime" is what every
# object may take: the C++ runtime whole, the names the C library (with its
# maths and its loader) defines that C's, C++'s and POSIX's headers but
# <dlfcn.h> declare, and the calls a sanitizer's instrumentation makes; the
# rest of the C library is "system", which library/ objects may take and
# game/ objects may not (the configure step sorts them, in
# check_layers_steps.cmake).
set(library_files
  "SDL2           libSDL2.so"
  "OpenGL         libGL.so libOpenGL.so libGLX.so"
  "FreeType       libfreetype.so"
  "fontconfig     libfontconfig.so"
  "FFmpeg         libavformat.so libavcodec.so libavutil.so libswscale.so libswresample.so"
  "ALSA           libasound.so"
  "sanitizers     libasan.so libtsan.so libubsan.so liblsan.so"
  "libmpg123      libmpg123.so"
  "vorbisfile     libvorbisfile.so libvorbis.so libogg.so"
  "libpng         libpng16.so"
  "libjpeg        libjpeg.so"
  "runtime        libstdc++.so.6 libgcc_s.so.1 libgcc.a libatomic.so libgcov.a"
  "system         libc.so.6 libm.so.6 ld-linux-x86-64.so.2")
# The calls a sanitizer's instrumentation makes, which any object compiled
# with it takes.
set(instrumentation_names "^__(asan|tsan|ubsan|lsan)_")
# Names the linker and the C runtime's start files make for every program.
set(linker_names _GLOBAL_OFFSET_TABLE_ __dso_handle)
# Names an object takes from a layer above its own: the source, the name as
# the object holds it, and the folder that defines it. The core fills its
# subsystem table by calling the root's list of subsystems once, on first use
# (the one call up the layers by design).
set(calls_up
  "library/core/subsystem.cpp _Z25RegisterLibrarySubsystemsv library")
# Link options that bind a name to a definition of the link's choosing, which
# no judged target's link takes: the linker's words (given with -Wl, or
# -Xlinker) and the compiler driver's own; a linker script, which any input
# file the linker reads as neither an object nor a library is.
set(binding_linker_options "^(--?(defsym|wrap|undefined|require-defined|script|default-script|just-symbols|entry)([=].*)?|-u.*|-T.*|-dT|-e)$")
set(binding_driver_options "^(-u.*|-T.*|-e|--entry([=].*)?|@.*)$")
# A row: a folder of library/ (with the folders in it), then the libraries
# outside the tree its files may include. platform/ stands on the system's
# libraries; a decoder sits where it decodes; the pixel loops and the CPU
# probe take the compiler's x86 intrinsics; the allocator tells the address
# sanitizer which bytes it guards. Every other folder, the door and the game take nothing
# beyond the C++ library, C and POSIX.
set(outside_rows
  "platform/:       SDL2 OpenGL FreeType fontconfig FFmpeg ALSA Linux x86-intrinsics"
  "core/:           sanitizers"
  "softrender/:     x86-intrinsics"
  "sound/:          libmpg123 vorbisfile"
  "graphics/image/: libpng libjpeg x86-intrinsics")
# What every file may include from outside the tree: the C++ library (names
# without a suffix, and its runtime's cxxabi.h) and POSIX's headers, which
# hold C's.
set(standard_names "^([a-z_]+|cxxabi\\.h)$")
set(posix_headers
  aio.h arpa/inet.h assert.h complex.h cpio.h ctype.h dirent.h dlfcn.h errno.h fcntl.h fenv.h float.h fmtmsg.h
  fnmatch.h ftw.h glob.h grp.h iconv.h inttypes.h iso646.h langinfo.h libgen.h limits.h locale.h math.h
  monetary.h mqueue.h ndbm.h net/if.h netdb.h netinet/in.h netinet/tcp.h nl_types.h poll.h pthread.h pwd.h
  regex.h sched.h search.h semaphore.h setjmp.h signal.h spawn.h stdarg.h stdbool.h stddef.h stdint.h stdio.h
  stdlib.h string.h strings.h stropts.h sys/ipc.h sys/mman.h sys/msg.h sys/resource.h sys/select.h sys/sem.h
  sys/shm.h sys/socket.h sys/stat.h sys/statvfs.h sys/time.h sys/times.h sys/types.h sys/uio.h sys/un.h
  sys/utsname.h sys/wait.h syslog.h tar.h termios.h tgmath.h time.h ulimit.h unistd.h utime.h utmpx.h wchar.h
  wctype.h wordexp.h)
# What those headers include in turn, which a file does not name itself: the
# C++ library's, C's and the kernel's inner headers.
set(standard_inner_names
  "^(bits|gnu|ext|debug|pstl|tr1|backward|linux|asm|asm-generic)/|^(alloca|endian|features|features-time64|stdc-predef|syslimits|libintl|rpc/netdb|sys/cdefs|sys/single_threaded|sys/poll)\\.h$")
# The files the build writes stand in the folder of the tree they are written
# for: a folder of the build, then that folder of the tree.
set(generated_rows
  "generated/: library/"
  "icons/:     library/core/")

# Included from another script: the table alone.
if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()
if(NOT IS_DIRECTORY "${SOURCE}/library")
  message(FATAL_ERROR "check_layers: SOURCE must name the folder holding library/ (got '${SOURCE}')")
endif()
get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
set(identifier "[A-Za-z_][A-Za-z0-9_]*")

# The row a path (relative to SOURCE) belongs to: its folder of library/,
# "library" for the root's files, "game" for anything in game/.
function(layer_of out rel)
  if(rel MATCHES "^library/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(rel MATCHES "^(library|game)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "${rel}" PARENT_SCOPE)
  endif()
endfunction()

# What the checks need to know of a file: `rel`, its `layer`, the `folder` its
# breaches are told by, the outside `libraries` it may take (every row of
# `outside_rows` holding it adds its own) and the folders its includes are
# looked up in.
function(describe_file file)
  file(RELATIVE_PATH rel "${SOURCE}" "${file}")
  layer_of(layer "${rel}")
  if(layer STREQUAL "library")
    set(folder "library/*")
  else()
    set(folder "${layer}/")
  endif()
  set(libraries "")
  foreach(row IN LISTS outside_rows)
    string(REGEX MATCH "^([a-z0-9_/]+): *(.*)$" _ "${row}")
    set(row_folder "${CMAKE_MATCH_1}")
    string(REGEX REPLACE " +" ";" row_libraries "${CMAKE_MATCH_2}")
    string(FIND "${rel}" "library/${row_folder}" at)
    if(at EQUAL 0)
      set(folder "${row_folder}")
      list(APPEND libraries ${row_libraries})
    endif()
  endforeach()
  if(layer STREQUAL "game")
    set(search_dirs "${SOURCE}/game" "${SOURCE}/library/include")
  else()
    set(search_dirs "${SOURCE}/library" "${SOURCE}/library/include")
  endif()
  foreach(name IN ITEMS rel layer folder libraries search_dirs)
    set(${name} "${${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

# A file's text with backslashes, semicolons and brackets made spaces, so
# that its lines make a CMake list: a line continued with a backslash then
# reads as two lines, which can only refuse more.
function(read_plain out file)
  file(READ "${file}" text)
  string(REPLACE "\\" " " text "${text}")
  string(REPLACE ";" " " text "${text}")
  string(REPLACE "[" " " text "${text}")
  string(REPLACE "]" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# `path` relative to SOURCE when it is a file of library/ or game/, else "".
function(tree_file out path)
  file(RELATIVE_PATH rel "${SOURCE}" "${path}")
  if(rel MATCHES "^(library|game)/")
    set(${out} "${rel}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The file of the tree an include names (relative to SOURCE), or "".
function(resolve_include out from quote name search_dirs)
  get_filename_component(from_dir "${from}" DIRECTORY)
  set(candidates "")
  if(quote STREQUAL "\"")
    list(APPEND candidates "${from_dir}")
  endif()
  list(APPEND candidates ${search_dirs})
  foreach(dir IN LISTS candidates)
    if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
      get_filename_component(path "${dir}/${name}" ABSOLUTE)
      tree_file(rel "${path}")
      set(${out} "${rel}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The libraries outside the tree whose headers go by one of `names`.
function(owners_of out names)
  set(owners "")
  foreach(name IN LISTS names)
    foreach(library IN LISTS library_names)
      if(name MATCHES "${headers_of_${library}}")
        list(APPEND owners "${library}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${owners}" PARENT_SCOPE)
endfunction()

# The rule a header from outside the tree, known by `names`, breaks in the
# described file, or "". `inner` takes the standard headers' inner headers too.
function(outside_rule out names inner)
  foreach(name IN LISTS names)
    if(name MATCHES "${standard_names}" OR name IN_LIST posix_headers
       OR (inner AND name MATCHES "${standard_inner_names}"))
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    foreach(library IN LISTS libraries)
      if(name MATCHES "${headers_of_${library}}")
        set(${out} "" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(rule "${folder} files take from outside the tree only C++, C and POSIX headers")
  if(NOT libraries STREQUAL "")
    string(REPLACE ";" ", " named "${libraries}")
    string(APPEND rule " and those of ${named}")
  endif()
  foreach(name IN LISTS names)
    owners_of(owners "${name}")
    if(NOT owners STREQUAL "")
      list(GET owners 0 owner)
      string(APPEND rule " (${name} is ${owner}'s)")
      break()
    endif()
  endforeach()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

# The rule an include of the tree's `target` (relative to SOURCE) breaks in
# the described file, or "".
function(tree_rule out target)
  layer_of(target_layer "${target}")
  set(rule "")
  if(NOT target_layer IN_LIST may_include_${layer})
    string(REPLACE ";" "/, " allowed "${may_include_${layer}}")
    # The root's files show as library/*.
    string(REPLACE "library/" "library/*" rule "${layer}/ files include only headers of ${allowed}/")
  elseif(target MATCHES "^library/graphics/direct3d/" AND NOT rel MATCHES "^library/graphics/direct3d/")
    set(rule "only graphics/direct3d/ includes the 3D back end's headers (reach it through its row)")
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

# What an include of `name` (quoted or not) in the described file resolves to
# and the rule it breaks, or "".
function(header_rule out_resolved out_rule quote name)
  resolve_include(target "${file}" "${quote}" "${name}" "${search_dirs}")
  if(target STREQUAL "")
    set(resolved "outside the tree")
    if(name MATCHES "(^|/)\\.\\.(/|$)")
      # From a library's folder, .. reaches any other library.
      set(rule "${folder} files name a header from outside the tree without ..")
    else()
      outside_rule(rule "${name}" OFF)
    endif()
  else()
    set(resolved "${target}")
    tree_rule(rule "${target}")
  endif()
  set(${out_resolved} "${resolved}" PARENT_SCOPE)
  set(${out_rule} "${rule}" PARENT_SCOPE)
endfunction()

# Notes in written_<rel> the libraries an include of `name` resolved to
# `resolved` takes from outside the tree.
function(note_taken resolved name)
  if(resolved STREQUAL "outside the tree"
     AND NOT (name MATCHES "${standard_names}" OR name IN_LIST posix_headers))
    owners_of(owners "${name}")
    set("written_${rel}" ${written_${rel}} ${owners} PARENT_SCOPE)
  endif()
endfunction()

# The number of the line holding offset `at` of `text`.
function(line_at out text at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR count "${count} + 1")
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# The line number of the first line of `file` that reads `line`.
function(line_number out file line)
  read_plain(text "${file}")
  string(FIND "\n${text}" "\n${line}" at)
  line_at(count "${text}" ${at})
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# The row file a compiled source stands for (relative to SOURCE), or "": a
# file of the tree, or one the build wrote, where `generated_rows` puts it.
function(source_row out source)
  tree_file(rel "${source}")
  file(RELATIVE_PATH built "${BUILD}" "${source}")
  foreach(row IN LISTS generated_rows)
    string(REGEX MATCH "^([^:]+): *(.*)$" _ "${row}")
    string(FIND "${built}" "${CMAKE_MATCH_1}" at)
    if(rel STREQUAL "" AND at EQUAL 0)
      string(LENGTH "${CMAKE_MATCH_1}" skip)
      string(SUBSTRING "${built}" ${skip} -1 rest)
      set(rel "${CMAKE_MATCH_2}${rest}")
    endif()
  endforeach()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# The records of the files the compiler read for objects, as ninja keeps them
# (-n: read the logs without writing them, as the build running this one
# appends to them).
function(deps_records out)
  execute_process(COMMAND "${NINJA}" -C "${BUILD}" -n -t deps ${ARGN}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE records ERROR_VARIABLE errors)
  if(NOT failed EQUAL 0)
    message(FATAL_ERROR "check_layers: ${NINJA} -t deps failed:\n${errors}")
  endif()
  string(REPLACE ";" " " records "${records}")
  set(${out} "${records}" PARENT_SCOPE)
endfunction()

# A file as Ninja names it: relative to the build folder when in it, else
# whole.
function(ninja_path out path)
  file(RELATIVE_PATH rel "${BUILD}" "${path}")
  if(rel MATCHES "^\\.\\./")
    set(rel "${path}")
  endif()
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# The file where the link step of `archive` (as Ninja names it) leaves the
# names its objects define, by row, for the links that take it.
function(names_file out archive)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" name "${archive}")
  set(${out} "${BUILD}/zovav_layers_names/${name}.cmake" PARENT_SCOPE)
endfunction()

# The objects the link of `target` (relative to BUILD) takes, from Ninja's
# graph, to be judged: its own inputs and those of every archive the build
# makes that it links, but an archive that is a judged target itself
# (JUDGED), judged at its own link. `pool` gets those and the objects of
# every archive the build makes that the target stands on (a static
# library's order-only inputs): where the names an object takes may be
# defined; but the objects of a judged archive whose names its own link
# step left, newer than it, are read from there (`named`). An archive linked
# that the build does not make holds objects nobody can judge: `unmade`
# names it.
function(linked_objects out_judged out_pool out_named out_unmade target)
  set(judged "")
  set(named "")
  set(unmade "")
  set(pool "")
  set(seen "${target}")
  set(queue "${target}|judge")
  while(NOT queue STREQUAL "")
    set(files "")
    foreach(item IN LISTS queue)
      string(REGEX MATCH "^(.*)[|]([a-z]+)$" _ "${item}")
      list(APPEND files "${CMAKE_MATCH_1}")
      set("role_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endforeach()
    set(queue "")
    execute_process(COMMAND "${NINJA}" -C "${BUILD}" -t query ${files}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE graph ERROR_VARIABLE errors)
    if(NOT failed EQUAL 0)
      message(FATAL_ERROR "check_layers: ${NINJA} -t query failed:\n${errors}")
    endif()
    string(REPLACE ";" " " graph "${graph}")
    string(REPLACE "\n" ";" graph "${graph}")
    set(file "")
    set(section "")
    foreach(line IN LISTS graph)
      if(line MATCHES "^([^ ].*):$")
        set(file "${CMAKE_MATCH_1}")
        set(section "")
      elseif(line MATCHES "^  (input|outputs|validations):")
        set(section "${CMAKE_MATCH_1}")
        if(section STREQUAL "input")
          set("made_${file}" ON)
        endif()
      elseif(section STREQUAL "input" AND line MATCHES "^    ([|]*) ?(.+)$")
        set(kind "${CMAKE_MATCH_1}")
        set(input "${CMAKE_MATCH_2}")
        set(role "${role_${file}}")
        if(input MATCHES "\\.a$")
          # Archives a link takes hold objects linked in; an order-only one
          # is what a static library stands on.
          if(kind STREQUAL "||" OR NOT role STREQUAL "judge" OR input IN_LIST JUDGED)
            set(role "pool")
          endif()
          names_file(names "${input}")
          if(input IN_LIST JUDGED AND EXISTS "${names}" AND NOT "${BUILD}/${input}" IS_NEWER_THAN "${names}")
            set(role "named")
          endif()
          if(NOT input IN_LIST seen)
            list(APPEND seen "${input}")
            list(APPEND queue "${input}|${role}")
          endif()
        elseif((kind STREQUAL "" AND NOT input MATCHES "\\.(so[.0-9]*|cmake|ld|lds)$")
               OR (kind STREQUAL "|" AND input MATCHES "\\.o$"))
          if(role STREQUAL "judge")
            list(APPEND judged "${input}")
          endif()
          if(role STREQUAL "named")
            list(APPEND named "${file}")
          else()
            list(APPEND pool "${input}")
          endif()
        endif()
      endif()
    endforeach()
    foreach(file IN LISTS files)
      if(NOT made_${file} AND role_${file} STREQUAL "judge")
        list(APPEND unmade "${file}")
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES judged)
  list(REMOVE_DUPLICATES pool)
  list(REMOVE_DUPLICATES named)
  set(${out_judged} "${judged}" PARENT_SCOPE)
  set(${out_pool} "${pool}" PARENT_SCOPE)
  set(${out_named} "${named}" PARENT_SCOPE)
  set(${out_unmade} "${unmade}" PARENT_SCOPE)
endfunction()

# The file where the link step keeps what it found of an object (as Ninja
# names it), so each object is read and judged once per change of it.
function(record_file out object)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" name "${object}")
  set(${out} "${BUILD}/zovav_layers_objects/${name}.cmake" PARENT_SCOPE)
endfunction()

# The names a header of the tree (relative to SOURCE) declares that its row
# may not take, a breach line each (a name it uses it declares, or a header
# it includes does, judged by its own row): a function or variable at the
# top of no namespace, by any word of the header (not a member's, after . or
# ->), which only objects of rows its folder's row does not name define
# (`word_rows_<word>`); but a function the header defines itself. A call up
# the layers of `calls_up` is the header's folder's to declare.
function(judge_header out header)
  layer_of(layer "${header}")
  set(found "")
  if(NOT DEFINED may_include_${layer} OR layer STREQUAL "include" OR layer STREQUAL "game")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  file(READ "${SOURCE}/${header}" text)
  string(REGEX REPLACE "/[*]([^*]|[*]+[^*/])*[*]+/" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" text "${text}")
  string(REGEX MATCHALL "(^|[^.>A-Za-z0-9_])${identifier}" words "${text}")
  # Its own functions, which it defines with a body, are its own.
  string(REGEX MATCHALL "${identifier}[ \t\n]*[(][^;{}]*[)][^;{}()]*[{]" bodies "${text}")
  set(exempt "")
  foreach(body IN LISTS bodies)
    string(REGEX MATCH "^${identifier}" word "${body}")
    list(APPEND exempt "${word}")
  endforeach()
  foreach(entry IN LISTS calls_up)
    string(REGEX MATCH "^([^ ]+) ([^ ]+) " _ "${entry}")
    layer_of(from "${CMAKE_MATCH_1}")
    name_word(word "${CMAKE_MATCH_2}")
    if(from STREQUAL layer)
      list(APPEND exempt "${word}")
    endif()
  endforeach()
  list(TRANSFORM words REPLACE "^[^A-Za-z_]" "")
  list(REMOVE_DUPLICATES words)
  foreach(word IN LISTS words)
    if(word IN_LIST exempt OR NOT DEFINED "word_rows_${word}")
      continue()
    endif()
    set(allowed OFF)
    foreach(row IN LISTS "word_rows_${word}")
      if(row IN_LIST may_include_${layer})
        set(allowed ON)
      endif()
    endforeach()
    if(NOT allowed)
      list(GET "word_rows_${word}" 0 row)
      whose_row(whose "${row}")
      rows_rule(rule "${layer}/ headers declare" "${layer}" "")
      list(APPEND found "${header}: declares ${word} (${whose}): ${rule}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The word a name at the top of no namespace is declared by ("" for any
# other): a C++ function's (its mangled name's first part), or the name.
function(name_word out name)
  if(name MATCHES "^_Z([0-9]+)")
    string(LENGTH "_Z${CMAKE_MATCH_1}" skip)
    string(SUBSTRING "${name}" ${skip} ${CMAKE_MATCH_1} word)
  elseif(name MATCHES "^${identifier}$")
    set(word "${name}")
  else()
    set(word "")
  endif()
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# How a breach names the row that defines a name.
function(whose_row out row)
  if(row STREQUAL "game")
    set(${out} "game/'s" PARENT_SCOPE)
  elseif(row STREQUAL "library")
    set(${out} "the library's library/*" PARENT_SCOPE)
  else()
    set(${out} "the library's ${row}/" PARENT_SCOPE)
  endif()
endfunction()

# The rule of a library/ row's names: "<what> only names of <the folders of
# the row> and of the C and C++ runtime", and those of `libraries`.
function(rows_rule out what layer libraries)
  set(below "${may_include_${layer}}")
  list(REMOVE_ITEM below include)
  string(REPLACE ";" "/, " below "${below}/")
  string(REPLACE "library/" "library/*" below "${below}")
  set(rule "${what} names only of ${below} and of the C and C++ runtime")
  if(NOT libraries STREQUAL "")
    string(REPLACE ";" ", " named "${libraries}")
    string(APPEND rule " and those of ${named}")
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

# The link step, each time a judged target links: what the compiler read for
# each object the link takes, then the names each leaves undefined or
# defines, and the options the link binds names with. What it finds of an
# object is kept beside the build (record_file) and read again only when the
# object, the check or the text step's findings changed.
if(DEFINED BUILD)
  if(NOT EXISTS "${TAKEN}")
    message(FATAL_ERROR "check_layers: no '${TAKEN}': the text step writes it")
  endif()
  file(STRINGS "${TAKEN}" taken_lines)
  foreach(line IN LISTS taken_lines)
    string(REGEX MATCH "^([^:]+): (.*)$" _ "${line}")
    string(REPLACE " " ";" "written_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endforeach()
  set(judged_files "")
  if(EXISTS "${JUDGED}")
    file(STRINGS "${JUDGED}" judged_paths)
    foreach(path IN LISTS judged_paths)
      ninja_path(path "${path}")
      list(APPEND judged_files "${path}")
    endforeach()
  endif()
  set(JUDGED "${judged_files}")
  ninja_path(target "${TARGET_FILE}")
  linked_objects(objects pool named unmade "${target}")
  if(objects STREQUAL "")
    # Ninja would give the records of the whole build.
    message(FATAL_ERROR "check_layers: the link of ${target} takes no object")
  endif()
  # Each breach, a line once.
  set(lines "")
  foreach(archive IN LISTS unmade)
    list(APPEND lines "${target}: links ${archive}, which the build does not make, so its objects cannot be judged")
  endforeach()
  # The objects read again: those with no record, or one older than the
  # object, the check, the text step's findings or the libraries' names.
  set(stale "")
  foreach(object IN LISTS pool)
    record_file(record "${object}")
    set("record_${object}" "${record}")
    if(NOT EXISTS "${record}" OR "${BUILD}/${object}" IS_NEWER_THAN "${record}"
       OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${record}" OR "${TAKEN}" IS_NEWER_THAN "${record}"
       OR "${LIBRARIES}" IS_NEWER_THAN "${record}")
      list(APPEND stale "${object}")
      set("layer_${object}" "-")
      set("verdict_${object}" "")
    else()
      include("${record}")
    endif()
  endforeach()

  if(NOT stale STREQUAL "")
    set(system_dirs "")
    foreach(dir IN LISTS SYSTEM_DIRS)
      get_filename_component(dir "${dir}" REALPATH)
      list(APPEND system_dirs "${dir}")
    endforeach()
    deps_records(records ${stale})
    string(REGEX MATCHALL "[^\n]*: deps not found\n" missing "${records}")
    foreach(line IN LISTS missing)
      string(REPLACE ": deps not found\n" "" object "${line}")
      set("verdict_${object}" "${object}: no record of the files the compiler read for it")
    endforeach()
    string(REGEX REPLACE "[^\n]*: deps not found\n" "" records "${records}")

    # Each file read, once: taken at its real path, a file of the tree is
    # judged by its layer, one outside by its names from the compiler's own
    # folders; the C++, C and POSIX headers are set apart.
    string(REGEX MATCHALL "\n    [^\n]+" all_reads "${records}")
    list(REMOVE_DUPLICATES all_reads)
    set(standard_reads "")
    foreach(read IN LISTS all_reads)
      string(SUBSTRING "${read}" 5 -1 read)
      get_filename_component(real "${read}" REALPATH BASE_DIR "${BUILD}")
      set("real_${read}" "${real}")
      tree_file(in_tree "${real}")
      if(NOT in_tree STREQUAL "")
        set("tree_${real}" "${in_tree}")
        continue()
      endif()
      set(names "")
      foreach(dir IN LISTS system_dirs)
        string(FIND "${real}" "${dir}/" at)
        if(at EQUAL 0)
          file(RELATIVE_PATH name "${dir}" "${real}")
          list(APPEND names "${name}")
        endif()
      endforeach()
      set("names_${real}" "${names}")
      set(standard OFF)
      foreach(name IN LISTS names)
        if(name MATCHES "${standard_names}" OR name IN_LIST posix_headers OR name MATCHES "${standard_inner_names}")
          set(standard ON)
        endif()
      endforeach()
      if(standard)
        list(APPEND standard_reads "${read}")
      else()
        owners_of("owners_${real}" "${names}")
      endif()
    endforeach()

    # Each record: its object's line, then the files read, the source first,
    # which gives the row (a file the build wrote stands where
    # `generated_rows` puts it).
    string(REPLACE "\n\n" ";" blocks "${records}")
    foreach(block IN LISTS blocks)
      string(REPLACE "\n    " ";" reads "${block}")
      list(LENGTH reads count)
      if(count LESS 2)
        continue()
      endif()
      list(POP_FRONT reads object source)
      string(REGEX REPLACE ": #deps .*" "" object "${object}")
      set(source "${real_${source}}")
      list(REMOVE_ITEM reads ${standard_reads})
      source_row(rel "${source}")
      if(rel STREQUAL "")
        set("verdict_${object}" "${object}: compiled from ${source}, which no folder of library/ or game/ holds")
        continue()
      endif()
      set("rel_${object}" "${rel}")
      layer_of("layer_${object}" "${rel}")
      describe_file("${SOURCE}/${rel}")
      # Headers of the tree first: their layers, and the libraries they take.
      set(found "")
      set(outside "")
      set(headers "")
      set(taken_libraries ${libraries})
      foreach(read IN LISTS reads)
        set(real "${real_${read}}")
        if(DEFINED "tree_${real}")
          tree_rule(rule "${tree_${real}}")
          if(NOT rule STREQUAL "")
            list(APPEND found "${tree_${real}}|${rule}")
          endif()
          list(APPEND taken_libraries ${written_${tree_${real}}})
          list(APPEND headers "${tree_${real}}")
        else()
          list(APPEND outside "${real}")
        endif()
      endforeach()
      set("headers_${object}" "${headers}")
      foreach(real IN LISTS outside)
        set(taken OFF)
        foreach(owner IN LISTS "owners_${real}")
          if(owner IN_LIST taken_libraries)
            set(taken ON)
          endif()
        endforeach()
        if(NOT taken)
          outside_rule(rule "${names_${real}}" ON)
          if("${owners_${real}}" STREQUAL "")
            string(APPEND rule " (no library of the table holds it)")
          endif()
          list(APPEND found "${real}|${rule}")
        endif()
      endforeach()
      # A flag or a header can bring in many files: the first names the breach.
      list(LENGTH found count)
      if(count GREATER 0)
        list(GET found 0 first)
        string(REGEX MATCH "^([^|]*)[|](.*)$" _ "${first}")
        set(more "")
        if(count GREATER 1)
          math(EXPR others "${count} - 1")
          set(more " (and ${others} more)")
        endif()
        set("verdict_${object}" "${rel}: the compiler read ${CMAKE_MATCH_1}${more}: ${CMAKE_MATCH_2}")
      endif()
    endforeach()

    # The names each object defines and takes, from its symbol table: "=
    # <object>" starts an object, then a line per global name: its section
    # (UND: left undefined), binding and name.
    execute_process(COMMAND "${READELF}" -sW ${stale} WORKING_DIRECTORY "${BUILD}"
                    COMMAND sed -n -e "s/^File: /= /p"
                            -e "s/^ *[0-9]*: [0-9a-f]* *[0-9a-fx]* [A-Z_]* *\\(GLOBAL\\|WEAK\\|UNIQUE\\) *[A-Z]* *\\([A-Z0-9]*\\) \\(.*\\)$/\\2 \\1 \\3/p"
                    RESULTS_VARIABLE results OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
    if(NOT results MATCHES "^0;0$")
      message(FATAL_ERROR "check_layers: ${READELF} failed:\n${errors}")
    endif()
    string(REPLACE "\n" ";" symbols "${symbols}")
    # readelf names the file only when it reads several.
    list(GET stale 0 object)
    set(taken_names "")
    foreach(object IN LISTS stale)
      foreach(list IN ITEMS defs weakdefs takes weak)
        set("${list}_${object}" "")
      endforeach()
    endforeach()
    foreach(line IN LISTS symbols)
      if(line MATCHES "^= (.+)$")
        set(object "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^([A-Z0-9]+) ([A-Z]+) ([^ ]+)$")
        if(NOT CMAKE_MATCH_1 STREQUAL "UND")
          if(CMAKE_MATCH_2 STREQUAL "WEAK")
            list(APPEND "weakdefs_${object}" "${CMAKE_MATCH_3}")
          else()
            list(APPEND "defs_${object}" "${CMAKE_MATCH_3}")
          endif()
        else()
          list(APPEND "takes_${object}" "${CMAKE_MATCH_3}")
          list(APPEND taken_names "${CMAKE_MATCH_3}")
          if(CMAKE_MATCH_2 STREQUAL "WEAK")
            list(APPEND "weak_${object}" "${CMAKE_MATCH_3}")
          endif()
        endif()
      endif()
    endforeach()

    # The libraries that define each name taken (LIBRARIES: a line
    # "<library> <name>" each, written by the configure step).
    if(NOT taken_names STREQUAL "")
      list(REMOVE_DUPLICATES taken_names)
      string(REPLACE ";" "\n" wanted "${taken_names}\n")
      string(MD5 wanted_file "${target}")
      set(wanted_file "${BUILD}/zovav_layers_objects/wanted_${wanted_file}.txt")
      file(WRITE "${wanted_file}" "${wanted}")
      execute_process(COMMAND awk "NR == FNR { wanted[$1] = 1; next } $2 in wanted" "${wanted_file}" "${LIBRARIES}"
                      RESULT_VARIABLE failed OUTPUT_VARIABLE owned ERROR_VARIABLE errors)
      if(NOT failed EQUAL 0)
        message(FATAL_ERROR "check_layers: awk failed:\n${errors}")
      endif()
      file(REMOVE "${wanted_file}")
      string(REPLACE "\n" ";" owned "${owned}")
      foreach(line IN LISTS owned)
        if(line MATCHES "^([^ ]+) (.+)$")
          list(APPEND "owners_${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()

    # What no other object can change is settled now: a name of the runtime
    # or of the linker, one the object's row takes from its libraries (a
    # library/ object takes the C library whole) or by a call up the table's.
    # The rest waits for what the link's objects define.
    foreach(object IN LISTS stale)
      set(layer "${layer_${object}}")
      if(layer STREQUAL "-")
        continue()
      endif()
      describe_file("${SOURCE}/${rel_${object}}")
      if(NOT layer STREQUAL "game")
        list(APPEND libraries system)
      endif()
      set("words_${object}" "")
      foreach(name IN LISTS "defs_${object}")
        name_word(word "${name}")
        if(NOT word STREQUAL "")
          list(APPEND "words_${object}" "${word}")
        endif()
      endforeach()
      list(REMOVE_DUPLICATES "takes_${object}")
      set(open "")
      foreach(name IN LISTS "takes_${object}")
        set(settled OFF)
        if(name IN_LIST linker_names)
          set(settled ON)
        endif()
        foreach(owner IN LISTS "owners_${name}")
          if(owner STREQUAL "runtime" OR owner IN_LIST libraries)
            set(settled ON)
          endif()
        endforeach()
        if(NOT settled)
          list(APPEND open "${name}")
        endif()
      endforeach()
      set("takes_${object}" "${open}")
    endforeach()
  endif()

  # Which rows define each name ("-": an object compiled outside library/
  # and game/), and which define it with a strong definition; the archives'
  # whose own link step left them, first.
  foreach(archive IN LISTS named)
    names_file(names "${archive}")
    include("${names}")
  endforeach()
  foreach(row IN LISTS named_rows)
    foreach(name IN LISTS "named_${row}")
      list(APPEND "defined_${name}" "${row}")
      list(APPEND "strong_${name}" "${row}")
    endforeach()
    foreach(name IN LISTS "named_weak_${row}")
      list(APPEND "defined_${name}" "${row}")
    endforeach()
  endforeach()
  foreach(object IN LISTS pool)
    set(layer "${layer_${object}}")
    foreach(name IN LISTS "defs_${object}")
      list(APPEND "defined_${name}" "${layer}")
      list(APPEND "strong_${name}" "${layer}")
    endforeach()
    foreach(name IN LISTS "weakdefs_${object}")
      list(APPEND "defined_${name}" "${layer}")
    endforeach()
  endforeach()

  # The headers the objects read again read: each judged once, by the words
  # the library's rows define at the top of no namespace.
  if(NOT stale STREQUAL "")
    foreach(object IN LISTS pool)
      if(layer_${object} STREQUAL "-" OR layer_${object} STREQUAL "game")
        continue()
      endif()
      foreach(word IN LISTS "words_${object}")
        list(APPEND "word_rows_${word}" "${layer_${object}}")
      endforeach()
    endforeach()
    foreach(object IN LISTS stale)
      set(declared "")
      foreach(header IN LISTS "headers_${object}")
        if(NOT DEFINED "judged_${header}")
          judge_header("judged_${header}" "${header}")
        endif()
        list(APPEND declared ${judged_${header}})
      endforeach()
      list(APPEND "verdict_${object}" ${declared})
    endforeach()
  endif()

  # What was found of the objects read again, for the next links.
  file(MAKE_DIRECTORY "${BUILD}/zovav_layers_objects")
  foreach(object IN LISTS stale)
    set(code "")
    foreach(list IN ITEMS rel layer verdict defs weakdefs words takes weak)
      string(APPEND code "set(\"${list}_${object}\" [==[${${list}_${object}}]==])\n")
    endforeach()
    foreach(name IN LISTS "takes_${object}")
      if(DEFINED "owners_${name}")
        string(APPEND code "set(\"owners_${name}\" [==[${owners_${name}}]==])\n")
      endif()
    endforeach()
    # Written whole, then put in place: links running at once share records.
    file(WRITE "${record_${object}}.new" "${code}")
    file(RENAME "${record_${object}}.new" "${record_${object}}")
  endforeach()

  set(public_names "")
  file(GLOB headers "${SOURCE}/library/include/*.h")
  foreach(header IN LISTS headers)
    file(READ "${header}" text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "${identifier}[ \t\n]*\\(" calls "${text}")
    foreach(call IN LISTS calls)
      string(REGEX MATCH "^${identifier}" name "${call}")
      list(APPEND public_names "${name}")
    endforeach()
  endforeach()
  set(load_by_name dlopen dlmopen dlsym dlvsym)
  set(game_rule "game/ objects take names only of game/, of the public headers and of the C and C++ runtime")
  set(define_rule "game/ objects define no name a library object defines")
  set(binding_rule "judged targets link with no option that binds names (--defsym, --wrap, -u, --undefined, linker scripts)")

  # Each judged object: what the compiler read for it, then each name it
  # takes, judged by its row; names the library defines wait for their plain
  # spelling to be checked against the public headers. A game/ object
  # defines no name the library defines, as the link would take one for the
  # other (but an inline function or a template's both compile weak).
  set(found "")
  set(to_the_door "")
  foreach(object IN LISTS objects)
    list(APPEND lines ${verdict_${object}})
    set(layer "${layer_${object}}")
    if(layer STREQUAL "-")
      continue()
    endif()
    if(layer STREQUAL "game")
      foreach(name IN LISTS "defs_${object}" "weakdefs_${object}")
        set(rows "${defined_${name}}")
        list(REMOVE_ITEM rows game "-")
        set(strong "${strong_${name}}")
        list(REMOVE_ITEM strong game "-")
        if(NOT rows STREQUAL "" AND (name IN_LIST "defs_${object}" OR NOT strong STREQUAL ""))
          list(APPEND found "${object}|${name}|${define_rule}|defines")
        endif()
      endforeach()
    endif()
    foreach(name IN LISTS "takes_${object}")
      set(rows "${defined_${name}}")
      set(owners "${owners_${name}}")
      # A call up the table's, to the folder it names alone.
      set(up "")
      foreach(entry IN LISTS calls_up)
        if(entry MATCHES "^${rel_${object}} ${name} (.+)$")
          set(up "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      if(NOT up STREQUAL "")
        list(REMOVE_DUPLICATES rows)
        if(rows STREQUAL up)
          continue()
        endif()
      endif()
      # A weak reference nothing defines takes nothing: it stays null.
      if(name IN_LIST "weak_${object}" AND rows STREQUAL "" AND owners STREQUAL "")
        continue()
      endif()
      if(layer STREQUAL "game")
        list(REMOVE_ITEM rows "-")
        if(name IN_LIST load_by_name)
          list(APPEND found "${object}|${name}|game/ loads nothing at run time by name|takes")
        elseif(NOT "game" IN_LIST rows)
          if(NOT rows STREQUAL "")
            list(APPEND to_the_door "${object}|${name}")
          else()
            list(APPEND found "${object}|${name}|${game_rule}|takes")
          endif()
        endif()
        continue()
      endif()
      set(allowed OFF)
      foreach(row IN LISTS rows)
        if(row IN_LIST may_include_${layer})
          set(allowed ON)
        endif()
      endforeach()
      if(NOT allowed)
        describe_file("${SOURCE}/${rel_${object}}")
        rows_rule(rule "${folder} objects take" "${layer}" "${libraries}")
        list(APPEND found "${object}|${name}|${rule}|takes")
      endif()
    endforeach()
  endforeach()

  # Plain spellings, at once: a name of the library reaches game/ only when
  # the public headers declare it.
  set(mangled "")
  foreach(entry IN LISTS to_the_door found)
    string(REGEX MATCH "^[^|]*[|]([^|]*)" _ "${entry}")
    list(APPEND mangled "${CMAKE_MATCH_1}")
  endforeach()
  if(NOT mangled STREQUAL "")
    list(REMOVE_DUPLICATES mangled)
    execute_process(COMMAND "${CXXFILT}" ${mangled}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE plain ERROR_VARIABLE errors)
    if(NOT failed EQUAL 0)
      message(FATAL_ERROR "check_layers: ${CXXFILT} failed:\n${errors}")
    endif()
    string(REPLACE ";" "," plain "${plain}")
    string(REPLACE "[" "(" plain "${plain}")
    string(REPLACE "]" ")" plain "${plain}")
    string(REGEX REPLACE "\n$" "" plain "${plain}")
    string(REPLACE "\n" ";" plain "${plain}")
    foreach(name IN LISTS mangled)
      list(POP_FRONT plain "plain_${name}")
    endforeach()
  endif()
  foreach(entry IN LISTS to_the_door)
    string(REGEX MATCH "^([^|]*)[|]([^|]*)$" _ "${entry}")
    set(name "${CMAKE_MATCH_2}")
    string(REGEX MATCH "^${identifier}(\\(|$)" declared "${plain_${name}}")
    string(REGEX REPLACE "\\($" "" declared "${declared}")
    if(declared STREQUAL "" OR NOT declared IN_LIST public_names)
      list(APPEND found "${entry}|${game_rule}|takes")
    endif()
  endforeach()
  foreach(entry IN LISTS found)
    string(REGEX MATCH "^([^|]*)[|]([^|]*)[|]([^|]*)[|](.*)$" _ "${entry}")
    set(object "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(rule "${CMAKE_MATCH_3}")
    set(verb "${CMAKE_MATCH_4}")
    set(rows "${defined_${name}}")
    set(owners "${owners_${name}}")
    if(verb STREQUAL "defines")
      list(REMOVE_ITEM rows game)
    endif()
    if(NOT rows STREQUAL "" AND NOT rows STREQUAL "-")
      list(REMOVE_ITEM rows "-")
      list(GET rows 0 row)
      whose_row(whose "${row}")
    elseif("runtime" IN_LIST owners)
      set(whose "the C and C++ runtime's")
    elseif("system" IN_LIST owners)
      set(whose "the C library's, beyond what C's, C++'s and POSIX's headers declare")
    elseif(NOT owners STREQUAL "")
      list(GET owners 0 owner)
      set(whose "${owner}'s")
    elseif(rows STREQUAL "-")
      set(whose "an object compiled outside library/ and game/")
    else()
      set(whose "defined by no object of the link and no library of the table")
    endif()
    list(APPEND lines "${object}: ${verb} ${plain_${name}} (${whose}): ${rule}")
  endforeach()

  # The options the link binds names with, read from its command.
  execute_process(COMMAND "${NINJA}" -C "${BUILD}" -t commands -s "${target}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE command ERROR_VARIABLE errors)
  if(NOT failed EQUAL 0)
    message(FATAL_ERROR "check_layers: ${NINJA} -t commands failed:\n${errors}")
  endif()
  # The link itself: the part of the command that writes the target.
  string(REGEX REPLACE "\n$" "" command "${command}")
  string(REPLACE " && " "\n" parts "${command}")
  string(REPLACE ";" " " parts "${parts}")
  string(REPLACE "\n" ";" parts "${parts}")
  foreach(part IN LISTS parts)
    separate_arguments(words UNIX_COMMAND "${part}")
    if(NOT ("-o" IN_LIST words AND "${target}" IN_LIST words))
      continue()
    endif()
    # The compiler first.
    list(POP_FRONT words)
    set(next "")
    foreach(word IN LISTS words)
      set(options "")
      set(kind "${next}")
      set(next "")
      if(kind STREQUAL "linker")
        set(options "${word}")
      elseif(kind STREQUAL "skip")
        continue()
      elseif(word STREQUAL "-Xlinker")
        set(next linker)
        continue()
      elseif(word MATCHES "^-Wl,(.*)$")
        string(REPLACE "," ";" options "${CMAKE_MATCH_1}")
      elseif(word MATCHES "${binding_driver_options}")
        list(APPEND lines "${target}: links with ${word}: ${binding_rule}")
      elseif(word MATCHES "^-(o|L|l|z)$")
        set(next skip)
      elseif(NOT word MATCHES "^-" AND NOT word MATCHES "\\.(o|a|so(\\.[0-9]+)*)$")
        list(APPEND lines "${target}: links with ${word}, which the linker reads as a linker script: ${binding_rule}")
      endif()
      foreach(option IN LISTS options)
        if(option MATCHES "${binding_linker_options}")
          list(APPEND lines "${target}: links with ${word}: ${binding_rule}")
        endif()
      endforeach()
    endforeach()
  endforeach()

  list(REMOVE_DUPLICATES lines)
  list(LENGTH lines breaches)
  foreach(line IN LISTS lines)
    message("${line}")
  endforeach()
  if(breaches GREATER 0)
    message(FATAL_ERROR "${breaches} breach(es) of the layers (listed above)")
  endif()
  # An archive judged leaves its objects' names for the links that take it.
  if(target MATCHES "\\.a$")
    set(code "")
    set(judged_rows "")
    foreach(object IN LISTS objects)
      set(layer "${layer_${object}}")
      list(APPEND judged_rows "${layer}")
      list(APPEND "strong_of_${layer}" ${defs_${object}})
      list(APPEND "weak_of_${layer}" ${weakdefs_${object}})
    endforeach()
    list(REMOVE_DUPLICATES judged_rows)
    foreach(row IN LISTS judged_rows)
      string(APPEND code "list(APPEND named_rows \"${row}\")\n"
                         "list(APPEND \"named_${row}\" [==[${strong_of_${row}}]==])\n"
                         "list(APPEND \"named_weak_${row}\" [==[${weak_of_${row}}]==])\n")
    endforeach()
    names_file(names "${target}")
    file(WRITE "${names}" "${code}")
  endif()
  return()
endif()

# A directive: "#" or "%:" first on its line (or after a comment that ends
# there), then its name and the rest.
set(directive_start "^(.*\\*/)?[ \t]*(#|%:)[ \t]*")
set(directive_line "${directive_start}([A-Za-z_]*)(.*)$")
set(plain_directives define undef if ifdef ifndef elif else endif pragma error warning line)
set(unread "the check reads a directive only as # and a name it knows, then the header or macro it names, apart by blanks")
string(ASCII 12 form_feed)
string(ASCII 11 vertical_tab)
set(breaches 0)

# Every file of library/ and game/, refusing links: a link would be judged
# where it stands and compiled as the file it names.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${SOURCE}/library/*" "${SOURCE}/game/*")
set(files "")
foreach(entry IN LISTS entries)
  if(IS_SYMLINK "${entry}")
    file(RELATIVE_PATH rel "${SOURCE}" "${entry}")
    message("${rel}: is a symbolic link: files under library/ and game/ are real files, judged where they stand")
    math(EXPR breaches "${breaches} + 1")
  elseif(NOT IS_DIRECTORY "${entry}")
    list(APPEND files "${entry}")
  endif()
endforeach()
list(FILTER files EXCLUDE REGEX "(\\.cmake|/CMakeLists\\.txt)$")

# The directives of every file, and which files define each macro. A file the
# check cannot read as the compiler does is refused: one holding a NUL byte
# (the check reads no further), a lone carriage return (a line break to the
# compiler only) or a form feed or vertical tab before # on a line (which the
# check would not take for a directive).
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel "${SOURCE}" "${file}")
  file(READ "${file}" raw)
  # A regular expression stops at a NUL byte.
  string(REGEX MATCH "^.*" seen "${raw}")
  string(LENGTH "${raw}" size)
  string(LENGTH "${seen}" seen_size)
  if(NOT size EQUAL seen_size)
    message("${rel}: holds a NUL byte, past which the check cannot read")
    math(EXPR breaches "${breaches} + 1")
    continue()
  endif()
  string(REPLACE "\r\n" "\n" raw "${raw}")
  string(FIND "${raw}" "\r" at)
  if(NOT at EQUAL -1)
    line_at(line "${raw}" ${at})
    message("${rel}:${line}: holds a lone carriage return, which ends a line for the compiler and not for the check")
    math(EXPR breaches "${breaches} + 1")
  endif()
  if(raw MATCHES "[${form_feed}${vertical_tab}][^\n]*(#|%:)")
    string(FIND "${raw}" "${CMAKE_MATCH_0}" at)
    line_at(line "${raw}" ${at})
    message("${rel}:${line}: holds a form feed or vertical tab before # or %:, which hides a directive from the check")
    math(EXPR breaches "${breaches} + 1")
  endif()
  read_plain(text "${file}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines INCLUDE REGEX "${directive_start}")
  set("directives_${rel}" "${lines}")
  foreach(line IN LISTS lines)
    if(line MATCHES "${directive_start}define[ \t]+(${identifier})")
      list(APPEND "defined_in_${CMAKE_MATCH_3}" "${rel}")
    endif()
  endforeach()
endforeach()

set(rowless "")
foreach(file IN LISTS files)
  describe_file("${file}")
  if(NOT DEFINED may_include_${layer})
    if(NOT layer IN_LIST rowless)
      list(APPEND rowless "${layer}")
      message("library/${layer}/: no row of the layer table names this folder")
      math(EXPR breaches "${breaches} + 1")
    endif()
    continue()
  endif()
  foreach(line IN LISTS "directives_${rel}")
    string(REGEX MATCH "${directive_line}" _ "${line}")
    set(word "${CMAKE_MATCH_3}")
    set(operand "${CMAKE_MATCH_4}")
    # Each finding: the include as written, what it resolves to, the rule.
    set(findings "")
    if(word STREQUAL "define" AND NOT operand MATCHES "^[ \t]+${identifier}")
      # A macro whose name is not read would be missing from the index.
      string(STRIP "${line}" line_read)
      list(APPEND findings "${line_read}|unread|${unread}")
    elseif(word IN_LIST plain_directives)
      continue()
    elseif(NOT word MATCHES "^(include|include_next|import)$")
      string(STRIP "${line}" line_read)
      list(APPEND findings "${line_read}|unread|${unread}")
    elseif(operand MATCHES "^[ \t]*(<([^>]*)>|\"([^\"]*)\")")
      set(written "${CMAKE_MATCH_1}")
      string(SUBSTRING "${written}" 0 1 quote)
      string(REGEX REPLACE "^.(.*).$" "\\1" name "${written}")
      header_rule(resolved rule "${quote}" "${name}")
      list(APPEND findings "${written}|${resolved}|${rule}")
      note_taken("${resolved}" "${name}")
    elseif(operand MATCHES "^[ \t]*(${identifier})[ \t]*(//.*)?$")
      # An include through a macro is the header its #define in this file
      # writes out: one found elsewhere may undo or replace it.
      set(macro "${CMAKE_MATCH_1}")
      set(elsewhere "${defined_in_${macro}}")
      if(NOT elsewhere STREQUAL "")
        list(REMOVE_ITEM elsewhere "${rel}")
      endif()
      set(through "${folder} files include through a macro only a header written out in its #define in the same file")
      if(NOT elsewhere STREQUAL "")
        list(GET elsewhere 0 other)
        list(APPEND findings "${macro}|defined in ${other}|${through}")
      elseif(rel IN_LIST defined_in_${macro})
        foreach(definition IN LISTS "directives_${rel}")
          if(NOT definition MATCHES "${directive_start}define[ \t]+${macro}([^A-Za-z0-9_].*)?$")
            continue()
          endif()
          set(value "${CMAKE_MATCH_3}")
          if(value MATCHES "^[ \t]*(<([^>]*)>|\"([^\"]*)\")[ \t]*(//.*)?$")
            set(written "${CMAKE_MATCH_1}")
            string(SUBSTRING "${written}" 0 1 quote)
            string(REGEX REPLACE "^.(.*).$" "\\1" name "${written}")
            header_rule(resolved rule "${quote}" "${name}")
            list(APPEND findings "${macro} = ${written}|${resolved}|${rule}")
            note_taken("${resolved}" "${name}")
          else()
            string(STRIP "${value}" value)
            list(APPEND findings "${macro}|defined as '${value}'|${through}")
          endif()
        endforeach()
      else()
        set(own OFF)
        foreach(library IN LISTS libraries)
          if(DEFINED macros_of_${library} AND macro MATCHES "${macros_of_${library}}")
            set(own ON)
            list(APPEND "written_${rel}" "${library}")
          endif()
        endforeach()
        if(NOT own)
          list(APPEND findings "${macro}|defined outside the tree|${through}")
        endif()
      endif()
    else()
      string(STRIP "${operand}" operand)
      list(APPEND findings "${operand}|unread|${unread}")
    endif()
    foreach(finding IN LISTS findings)
      string(REGEX MATCH "^([^|]*)[|]([^|]*)[|](.*)$" _ "${finding}")
      if(NOT CMAKE_MATCH_3 STREQUAL "")
        set(written "${CMAKE_MATCH_1}")
        set(resolved "${CMAKE_MATCH_2}")
        set(rule "${CMAKE_MATCH_3}")
        line_number(at "${file}" "${line}")
        message("${rel}:${at}: includes ${written} (${resolved}): ${rule}")
        math(EXPR breaches "${breaches} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(breaches GREATER 0)
  message(FATAL_ERROR "${breaches} breach(es) of the layers (listed above)")
endif()
# The outside libraries each file takes, for the link step.
if(DEFINED TAKEN)
  set(taken "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${SOURCE}" "${file}")
    if(DEFINED "written_${rel}")
      list(REMOVE_DUPLICATES "written_${rel}")
      string(REPLACE ";" " " libraries "${written_${rel}}")
      string(APPEND taken "${rel}: ${libraries}\n")
    endif()
  endforeach()
  # Written only when it changes: the link step reads its objects again then.
  set(before "")
  if(EXISTS "${TAKEN}")
    file(READ "${TAKEN}" before)
  endif()
  if(NOT before STREQUAL taken)
    file(WRITE "${TAKEN}" "${taken}")
  endif()
endif()

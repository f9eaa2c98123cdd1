# The layer rules of the library and of the game above it, judged twice by
# the build: its text step reads the sources before the library compiles, its
# record step reads what the compiler included once a target's objects have
# compiled. The rules, from the table below:
#   - a file includes only headers of the folders its row of `layers` names;
#   - no file outside graphics/direct3d/ includes a header of the 3D back end;
#   - from outside the tree a file takes the C++ library's, C's and POSIX's
#     headers, and those of the libraries its folder's row of `outside_rows`
#     names, so the door (include/) and the game reach no dependency of the
#     library.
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
# of its files includes, for the record step.
#   cmake -DSOURCE=<source root, holding library/ and game/> [-DTAKEN=<file>] -P check_layers.cmake
# The record step judges each object by its source's row: every file the
# compiler read for it (Ninja's record of the compiler's -MD file), taken at
# its real path, so no spelling, link, generated header or build flag walks
# round the table. Besides its row's libraries an object may take those the
# tree's headers it read include (TAKEN). Each breach is named with the
# source, the file read and the rule.
#   cmake -DSOURCE=<source root> -DTAKEN=<the text step's file> -DBUILD=<Ninja build folder>
#         -DNINJA=<ninja> -DSYSTEM_DIRS=<the compiler's own include folders>
#         -DOBJECTS=<the objects of a target> -P check_layers.cmake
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

# The record step: what the compiler read for each object of a target.
if(DEFINED BUILD)
  if(OBJECTS STREQUAL "")
    # Ninja would give the records of the whole build.
    message(FATAL_ERROR "check_layers: OBJECTS names no object")
  endif()
  if(NOT EXISTS "${TAKEN}")
    message(FATAL_ERROR "check_layers: no '${TAKEN}': the text step writes it")
  endif()
  file(STRINGS "${TAKEN}" taken_lines)
  foreach(line IN LISTS taken_lines)
    string(REGEX MATCH "^([^:]+): (.*)$" _ "${line}")
    string(REPLACE " " ";" "written_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
  endforeach()
  set(breaches 0)
  set(system_dirs "")
  foreach(dir IN LISTS SYSTEM_DIRS)
    get_filename_component(dir "${dir}" REALPATH)
    list(APPEND system_dirs "${dir}")
  endforeach()
  set(objects "")
  foreach(object IN LISTS OBJECTS)
    file(RELATIVE_PATH object "${BUILD}" "${object}")
    list(APPEND objects "${object}")
  endforeach()
  # -n: read the logs without writing them, as the build running this one
  # appends to them.
  execute_process(COMMAND "${NINJA}" -C "${BUILD}" -n -t deps ${objects}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE records ERROR_VARIABLE errors)
  if(NOT failed EQUAL 0)
    message(FATAL_ERROR "check_layers: ${NINJA} -t deps failed:\n${errors}")
  endif()
  string(REPLACE ";" " " records "${records}")
  string(REGEX MATCHALL "[^\n]*: deps not found\n" missing "${records}")
  foreach(line IN LISTS missing)
    string(REPLACE ": deps not found\n" "" object "${line}")
    message("${object}: no record of the files the compiler read for it")
    math(EXPR breaches "${breaches} + 1")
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
    if(rel STREQUAL "")
      message("${object}: compiled from ${source}, which no folder of library/ or game/ holds")
      math(EXPR breaches "${breaches} + 1")
      continue()
    endif()
    set(file "${SOURCE}/${rel}")
    describe_file("${file}")
    # Headers of the tree first: their layers, and the libraries they take.
    set(found "")
    set(outside "")
    set(taken_libraries ${libraries})
    foreach(read IN LISTS reads)
      set(real "${real_${read}}")
      if(DEFINED "tree_${real}")
        tree_rule(rule "${tree_${real}}")
        if(NOT rule STREQUAL "")
          list(APPEND found "${tree_${real}}|${rule}")
        endif()
        list(APPEND taken_libraries ${written_${tree_${real}}})
      else()
        list(APPEND outside "${real}")
      endif()
    endforeach()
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
      message("${rel}: the compiler read ${CMAKE_MATCH_1}${more}: ${CMAKE_MATCH_2}")
      math(EXPR breaches "${breaches} + 1")
    endif()
  endforeach()
  if(breaches GREATER 0)
    message(FATAL_ERROR "${breaches} breach(es) of the layers (listed above)")
  endif()
  return()
endif()

# A directive: "#" or "%:" first on its line (or after a comment that ends
# there), then its name and the rest.
set(directive_start "^(.*\\*/)?[ \t]*(#|%:)[ \t]*")
set(directive_line "${directive_start}([A-Za-z_]*)(.*)$")
set(plain_directives define undef if ifdef ifndef elif else endif pragma error warning line)
set(identifier "[A-Za-z_][A-Za-z0-9_]*")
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
# The outside libraries each file takes, for the record step.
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
  file(WRITE "${TAKEN}" "${taken}")
endif()

# The layer rules of the library and of the game above it, run by the build
# before the library compiles. It reads every file under library/ and game/
# but the CMake scripts, whatever its suffix, since the build compiles or
# includes any of them:
#   - a file includes only headers of the folders its row of `layers` names;
#   - no file outside graphics/direct3d/ includes a header of the 3D back end;
#   - from outside the tree a file takes the C++ library's, C's and POSIX's
#     headers, and those of the libraries its folder's row of `outside_rows`
#     names, so the door (include/) and the game reach no dependency of the
#     library;
#   - an include through a macro is the header the macro's #define in the
#     same file writes out. A macro defined in another file, or one the tree
#     never defines (but a library's own header macros where the row takes
#     that library), is refused, and so is a directive the check cannot read.
# An include is resolved as the compiler would (beside the including file for
# quoted names, then in the folders the library or the game compiles with), so
# relative paths and angle brackets count too; a name found in neither is
# outside the tree. Each breach is named with its file, line and include.
#   cmake -DSOURCE=<source root, holding library/ and game/> -P check_layers.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT IS_DIRECTORY "${SOURCE}/library")
  message(FATAL_ERROR "check_layers: SOURCE must name the folder holding library/ (got '${SOURCE}')")
endif()
get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)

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

# The libraries outside the tree, by the header names they are reached through.
# FreeType also names its headers through macros of its own.
set(outside_libraries
  "SDL2           ^(SDL2/)?SDL[A-Za-z0-9_]*\\.h$"
  "OpenGL         ^GL/"
  "FreeType       ^(ft2build\\.h$|freetype/)"
  "fontconfig     ^fontconfig/"
  "FFmpeg         ^lib(av|sw)[a-z]+/"
  "ALSA           ^alsa/"
  "Linux          ^sys/"
  "x86-intrinsics ^([a-z0-9]+intrin|cpuid)\\.h$"
  "sanitizers     ^sanitizer/"
  "libmpg123      ^mpg123\\.h$"
  "vorbisfile     ^vorbis/vorbisfile\\.h$"
  "libpng         ^png\\.h$"
  "libjpeg        ^(jpeglib|jerror)\\.h$")
foreach(entry IN LISTS outside_libraries)
  string(REGEX MATCH "^([^ ]+) +(.*)$" _ "${entry}")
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

# The file an include names, or "" when none in the tree.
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
      set(${out} "${path}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# What an include of `name` (quoted or not) in the described file resolves to
# and the rule it breaks, or "".
function(header_rule out_resolved out_rule quote name)
  resolve_include(target "${file}" "${quote}" "${name}" "${search_dirs}")
  set(rule "")
  if(target STREQUAL "")
    set(resolved "outside the tree")
    set(taken OFF)
    if(name MATCHES "${standard_names}" OR name IN_LIST posix_headers)
      set(taken ON)
    endif()
    foreach(library IN LISTS libraries)
      if(name MATCHES "${headers_of_${library}}")
        set(taken ON)
      endif()
    endforeach()
    if(NOT taken)
      set(rule "${folder} files take from outside the tree only C++, C and POSIX headers")
      if(NOT libraries STREQUAL "")
        string(REPLACE ";" ", " named "${libraries}")
        string(APPEND rule " and those of ${named}")
      endif()
      foreach(entry IN LISTS outside_libraries)
        string(REGEX MATCH "^([^ ]+) +(.*)$" _ "${entry}")
        set(owner "${CMAKE_MATCH_1}")
        if(name MATCHES "${CMAKE_MATCH_2}")
          string(APPEND rule " (${name} is ${owner}'s)")
          break()
        endif()
      endforeach()
    endif()
  else()
    file(RELATIVE_PATH resolved "${SOURCE}" "${target}")
    layer_of(target_layer "${resolved}")
    string(FIND "${target}" "${direct3d}" target_in_3d)
    string(FIND "${file}" "${direct3d}" file_in_3d)
    if(NOT target_layer IN_LIST may_include_${layer})
      string(REPLACE ";" "/, " allowed "${may_include_${layer}}")
      # The root's files show as library/*.
      string(REPLACE "library/" "library/*" rule "${layer}/ files include only headers of ${allowed}/")
    elseif(target_in_3d EQUAL 0 AND NOT file_in_3d EQUAL 0)
      set(rule "only graphics/direct3d/ includes the 3D back end's headers (reach it through its row)")
    endif()
  endif()
  set(${out_resolved} "${resolved}" PARENT_SCOPE)
  set(${out_rule} "${rule}" PARENT_SCOPE)
endfunction()

# The line number of the first line of `file` that reads `line`.
function(line_number out file line)
  read_plain(text "${file}")
  string(FIND "\n${text}" "\n${line}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR count "${count} + 1")
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# A directive: "#" or "%:" first on its line (or after a comment that ends
# there), then its name and the rest.
set(directive_start "^(.*\\*/)?[ \t]*(#|%:)[ \t]*")
set(directive_line "${directive_start}([A-Za-z_]*)(.*)$")
set(plain_directives define undef if ifdef ifndef elif else endif pragma error warning line)
set(identifier "[A-Za-z_][A-Za-z0-9_]*")
set(unread "the check reads a directive only as # and a name it knows, then the header or macro it names, apart by blanks")
set(direct3d "${SOURCE}/library/graphics/direct3d/")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE}/library/*" "${SOURCE}/game/*")
list(FILTER files EXCLUDE REGEX "(\\.cmake|/CMakeLists\\.txt)$")

# The directives of every file, and which files define each macro.
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel "${SOURCE}" "${file}")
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

set(breaches 0)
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

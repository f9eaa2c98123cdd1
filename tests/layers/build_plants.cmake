# The layer check as the build runs it, on a small project wired by the
# build's own steps: a clean tree builds, and a second build does nothing; a
# build flag that includes SDL into the game stops the build at the record of
# what the compiler included, and so does the next build; a symbolic link
# that hands the game an inner header of the library stops it before the
# library compiles; and each plant that compiles and links without a single
# include the check refuses (a name of SDL, of libpng or of the library's
# inner parts declared by hand, dlsym, a walk of the loaded objects' symbol
# tables, a library function or an SDL function the game defines itself, an
# inline function of a core/ header calling up into graphics/ and, through a
# namespace, into softrender/, an object library from outside the
# tree) stops it at the names the objects define and take, and so does an
# archive from outside the build linked into the program, and a link option
# or linker script that binds a name.
#   cmake -DSTEPS=<scripts/layers/check.cmake> -DCXX=<compiler> -DNINJA=<ninja>
#         -DWORK=<scratch folder> -P build_plants.cmake
cmake_minimum_required(VERSION 3.20)
set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${tree}/library/include/zovav.h" "#pragma once\nint ZoVav_Version();\n")
file(WRITE "${tree}/library/core/alloc.h" "#pragma once\nvoid* ZvAlloc(unsigned long size);\n")
file(WRITE "${tree}/library/core/core.cpp"
     "#include <zovav.h>\n#include <cstdlib>\n#include \"core/alloc.h\"\n#include \"platform/clock.h\"\n"
     "int ZoVav_Version() { PlatformTicks(); return 1; }\n"
     "void* ZvAlloc(unsigned long size) { return std::malloc(size); }\n")
file(WRITE "${tree}/library/subsystems.cpp" "void RegisterLibrarySubsystems() {}\n")
file(WRITE "${tree}/library/graphics/flush.cpp" "void GraphicsFlush() {}\n")
file(WRITE "${tree}/library/softrender/simd.cpp" "namespace softrender { int SimdLevelAvailable() { return 1; } }\n")
file(WRITE "${tree}/library/platform/clock.h" "#pragma once\nunsigned PlatformTicks();\n")
file(WRITE "${tree}/library/platform/clock_sdl.cpp"
     "#include <SDL2/SDL.h>\n#include \"platform/clock.h\"\nunsigned PlatformTicks() { return SDL_GetTicks(); }\n")
file(WRITE "${tree}/game/frame/game.cpp"
     "#include <zovav.h>\n#include <string>\n"
     "int GameVersion() { return ZoVav_Version() + int(std::to_string(ZoVav_Version()).size()); }\n")
file(WRITE "${tree}/game/frame/main.cpp" "int GameVersion();\nint main() { return GameVersion() == 2 ? 0 : 1; }\n")
file(WRITE "${tree}/plant/helper.cpp"
     "#include <SDL2/SDL.h>\nunsigned HelperTicks() { return SDL_GetTicks(); }\n")
file(WRITE "${tree}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.20)
project(plants CXX)
file(GLOB_RECURSE library_sources CONFIGURE_DEPENDS library/*.cpp)
add_library(zovav STATIC \${library_sources})
target_include_directories(zovav PUBLIC library/include PRIVATE library)
target_link_libraries(zovav PRIVATE SDL2 png16)
file(GLOB_RECURSE game_sources CONFIGURE_DEPENDS game/*.cpp)
list(REMOVE_ITEM game_sources \${CMAKE_SOURCE_DIR}/game/frame/main.cpp)
add_library(velmora_game STATIC \${game_sources})
target_include_directories(velmora_game PUBLIC game)
target_link_libraries(velmora_game PUBLIC zovav)
add_executable(velmora game/frame/main.cpp)
target_link_libraries(velmora PRIVATE velmora_game)
if(PLANT_FLAG)
  target_compile_options(velmora_game PRIVATE -include SDL2/SDL.h)
endif()
if(PLANT_OBJECTS)
  add_library(plant OBJECT plant/helper.cpp)
  target_link_libraries(velmora_game PRIVATE plant)
endif()
if(PLANT_LINK)
  target_link_options(velmora PRIVATE \${PLANT_LINK})
endif()
if(PLANT_ARCHIVE)
  add_library(prebuilt STATIC IMPORTED)
  set_target_properties(prebuilt PROPERTIES IMPORTED_LOCATION \${PLANT_ARCHIVE})
  target_link_libraries(velmora PRIVATE prebuilt)
endif()
include(\"${STEPS}\")
zv_check_layers(zovav zovav velmora_game velmora)
")

set(failures "")
# Builds the project and checks the build's outcome and lines of its output.
function(build_expecting what expect_ok)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_ok AND NOT result EQUAL 0)
    string(APPEND failures "${what}: the build failed:\n${out}\n")
  elseif(NOT expect_ok AND result EQUAL 0)
    string(APPEND failures "${what}: the build passed:\n${out}\n")
  endif()
  foreach(line IN LISTS ARGN)
    if(NOT out MATCHES "${line}")
      string(APPEND failures "${what}: no line matching '${line}' in:\n${out}\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
# configure(<-include SDL on the game> [<the object library> [<an archive to link> [<a link option>]]])
function(configure plant_flag)
  set(plant_objects OFF)
  set(plant_archive "")
  set(plant_link "")
  if(ARGC GREATER 1)
    set(plant_objects "${ARGV1}")
  endif()
  if(ARGC GREATER 2)
    set(plant_archive "${ARGV2}")
  endif()
  if(ARGC GREATER 3)
    set(plant_link "${ARGV3}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_MAKE_PROGRAM=${NINJA} -DPLANT_FLAG=${plant_flag} -DPLANT_OBJECTS=${plant_objects}
                          -DPLANT_ARCHIVE=${plant_archive} -DPLANT_LINK=${plant_link}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the project does not configure:\n${out}")
  endif()
endfunction()

configure(OFF)
build_expecting("a clean tree" ON "Linking CXX executable velmora")
build_expecting("a second build" ON "no work to do")

configure(ON)
set(read "game/frame/game.cpp: the compiler read /usr/include/SDL2/[A-Za-z_]+\\.h[^:]*: game/ files take from outside the tree only C\\+\\+, C and POSIX headers")
build_expecting("-include SDL2/SDL.h on the game" OFF "${read}")
build_expecting("-include SDL2/SDL.h on the game, built again" OFF "${read}")

# Plants that include nothing the text and record steps refuse: for each,
# a file of the tree, what it holds, and the line the build stops with.
set(game_rule "game/ objects take names only of game/, of the public headers and of the C and C\\+\\+ runtime")
set(file_sdl game/frame/sdl_ticks.cpp)
set(code_sdl [=[
extern "C" unsigned SDL_GetTicks();
unsigned GameTicks() { return SDL_GetTicks(); }
]=])
set(line_sdl "game/frame/sdl_ticks.cpp.o: takes SDL_GetTicks \\(SDL2's\\): ${game_rule}")
set(file_png library/core/png_version.cpp)
set(code_png [=[
extern "C" unsigned long png_access_version_number();
unsigned long CorePngVersion() { return png_access_version_number(); }
]=])
set(line_png "library/core/png_version.cpp.o: takes png_access_version_number \\(libpng's\\): core/ objects take names only of core/, platform/ and of the C and C\\+\\+ runtime")
set(file_alloc game/frame/alloc.cpp)
set(code_alloc [=[
void* ZvAlloc(unsigned long size);
void* GameBuffer() { return ZvAlloc(16); }
]=])
set(line_alloc "game/frame/alloc.cpp.o: takes ZvAlloc\\(unsigned long\\) \\(the library's core/\\): ${game_rule}")
set(file_dlsym game/frame/loader.cpp)
set(code_dlsym [=[
#include <dlfcn.h>
void* GameFind(const char* name) { return dlsym(RTLD_DEFAULT, name); }
]=])
set(line_dlsym "game/frame/loader.cpp.o: takes dlsym \\([^)]*\\): game/ loads nothing at run time by name")
# The loaded objects walked for their symbol tables, the ELF records
# declared by hand.
set(file_phdr game/frame/phdr.cpp)
set(code_phdr [=[
#include <cstddef>
struct LoadedObject { unsigned long base; const char* name; const void* headers; unsigned short count; };
extern "C" int dl_iterate_phdr(int (*visit)(LoadedObject*, std::size_t, void*), void* data);
static int Count(LoadedObject*, std::size_t, void* data) { ++*static_cast<int*>(data); return 0; }
int GameObjects() { int n = 0; dl_iterate_phdr(Count, &n); return n; }
]=])
set(line_phdr "game/frame/phdr.cpp.o: takes dl_iterate_phdr \\(the C library's, beyond what C's, C\\+\\+'s and POSIX's headers declare\\): ${game_rule}")
# A game file that defines the library's list of subsystems and a function of
# SDL, which the link would take instead of the library's and the library's
# own calls of SDL's would reach.
set(file_register game/frame/register.cpp)
set(code_register "void RegisterLibrarySubsystems() {}\nextern \"C\" unsigned SDL_WasInit(unsigned flags) { return flags; }\n")
set(define_rule "game/ objects define no name a library object or a library of the table defines")
set(line_register "game/frame/register.cpp.o: defines RegisterLibrarySubsystems\\(\\) \\(the library's library/\\*\\): ${define_rule}"
                  "game/frame/register.cpp.o: defines SDL_WasInit \\(SDL2's\\): ${define_rule}")
# A core/ header whose inline function calls up into graphics/, and into
# softrender/ through its namespace, included by graphics/ alone, whose row
# takes both names.
set(file_up library/graphics/draw.cpp)
set(code_up "#include \"core/up.h\"\nvoid GraphicsDraw() { CoreFlush(); }\n")
set(header_up library/core/up.h)
set(header_code_up "#pragma once\nvoid GraphicsFlush();\nnamespace softrender { int SimdLevelAvailable(); }
inline void CoreFlush() { GraphicsFlush(); softrender::SimdLevelAvailable(); }\n")
set(core_rule "core/ headers declare names only of core/, platform/ and of the C and C\\+\\+ runtime")
set(line_up "library/core/up.h: declares GraphicsFlush \\(the library's graphics/\\): ${core_rule}"
            "library/core/up.h: declares softrender::SimdLevelAvailable \\(the library's softrender/\\): ${core_rule}")
configure(OFF)
foreach(plant IN ITEMS sdl png alloc dlsym phdr register up)
  file(WRITE "${tree}/${file_${plant}}" "${code_${plant}}")
  if(DEFINED header_${plant})
    file(WRITE "${tree}/${header_${plant}}" "${header_code_${plant}}")
  endif()
  build_expecting("${file_${plant}}" OFF ${line_${plant}})
  file(REMOVE "${tree}/${file_${plant}}")
  if(DEFINED header_${plant})
    file(REMOVE "${tree}/${header_${plant}}")
  endif()
endforeach()

# A name the game takes weakly, which nothing defines, bound to the library's
# inner allocator by a link option or a linker script.
file(WRITE "${tree}/game/frame/alias.cpp"
     "extern \"C\" void* GameAlloc(unsigned long size) __attribute__((weak));\n"
     "void* GameBuffer() { return GameAlloc ? GameAlloc(16) : nullptr; }\n")
file(WRITE "${tree}/plant/bind.ld" "GameAlloc = _Z7ZvAllocm;\n")
set(binding_rule "judged targets link with no option that binds names")
configure(OFF OFF "" "-Wl,--defsym=GameAlloc=_Z7ZvAllocm")
build_expecting("-Wl,--defsym on the program" OFF "velmora: links with -Wl,--defsym=GameAlloc=_Z7ZvAllocm: ${binding_rule}")
configure(OFF OFF "" "${tree}/plant/bind.ld")
build_expecting("a linker script on the program" OFF
                "velmora: links with ${tree}/plant/bind.ld, which the linker reads as a linker script: ${binding_rule}")
file(REMOVE "${tree}/game/frame/alias.cpp")

# An object library from outside library/ and game/ linked into the game,
# which the game calls by a hand-made declaration.
configure(OFF ON)
file(WRITE "${tree}/game/frame/helped.cpp" "unsigned HelperTicks();\nunsigned GameHelped() { return HelperTicks(); }\n")
build_expecting("an object library from outside the tree" OFF
                "CMakeFiles/plant.dir/plant/helper.cpp.o: compiled from [^\n]*/plant/helper.cpp, which no folder of library/ or game/ holds")
build_expecting("the game's call into it" OFF
                "game/frame/helped.cpp.o: takes HelperTicks\\(\\) \\(an object compiled outside library/ and game/\\): ${game_rule}")
file(REMOVE "${tree}/game/frame/helped.cpp")

# The same code linked into the program as an archive the build does not
# make, whose objects nobody can judge.
set(archive "${WORK}/prebuilt/libprebuilt.a")
file(MAKE_DIRECTORY "${WORK}/prebuilt")
find_program(AR ar REQUIRED)
execute_process(COMMAND "${CXX}" -c "${tree}/plant/helper.cpp" -o "${WORK}/prebuilt/helper.o" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${AR}" qc "${archive}" "${WORK}/prebuilt/helper.o" COMMAND_ERROR_IS_FATAL ANY)
configure(OFF OFF "${archive}")
build_expecting("an archive from outside the build" OFF
                "velmora: links ${archive}, which the build does not make, so its objects cannot be judged")
configure(OFF OFF "")
build_expecting("the tree without its plants" ON "Linking CXX executable velmora")

file(CREATE_LINK ../../library/core/alloc.h "${tree}/game/frame/x.h" SYMBOLIC)
file(APPEND "${tree}/game/frame/game.cpp" "#include \"frame/x.h\"\nvoid* GameBuffer() { return ZvAlloc(16); }\n")
build_expecting("a link to an inner header in game/" OFF "game/frame/x.h: is a symbolic link")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()

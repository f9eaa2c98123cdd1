# The layer check as the build runs it, on a small project wired as the tree
# is (the game's programs link the public archive, made by the build's own
# step): a clean tree builds, and a second build does nothing; a symbolic
# link that hands the game an inner header of the library stops the build
# before the library compiles. Then two builds that go on past a failure
# (ninja -k 0), with the plants of each planted at once: the first has the
# objects the check refuses (a build flag including SDL into a game file, a
# name of SDL, of libpng or of the C library beyond POSIX declared by hand,
# dlsym, an SDL function the game defines itself, a core/ header calling up
# into graphics/ and softrender/, an object library from outside the tree),
# and stops there again when built again; the second the links (an archive
# the build does not make, a link option and a linker script named as a
# library that bind names) and the plants only the linker sees: a game call
# of the library's inner allocator, by name or bound by a linker script,
# does not link, and a game that defines a name the library uses inside and
# its own instance of a library template runs with the library keeping its
# own. Last, the tree without its plants builds. The rules themselves are
# rows of steps_test.cmake.
#   cmake -DSTEPS=<scripts/layers/check.cmake> -DPUBLIC_OBJECT=<cmake/zovav_public_object.cmake>
#         -DCXX=<compiler> -DNINJA=<ninja> [-DLIBRARIES=<the build's file of the libraries' names>]
#         -DWORK=<scratch folder> -P build_plants.cmake
cmake_minimum_required(VERSION 3.20)
set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${tree}/library/include/zovav.h" "#pragma once\nint ZoVav_Version();\nint ZoVav_Walk();\n")
file(WRITE "${tree}/library/include/zovav_host.h" "#pragma once\n")
file(WRITE "${tree}/library/core/alloc.h" "#pragma once\nvoid* ZvAlloc(unsigned long size);\n")
file(WRITE "${tree}/library/core/core.cpp"
     "#include <zovav.h>\n#include <cstdlib>\n#include \"core/alloc.h\"\n#include \"platform/clock.h\"\n"
     "int CoreSubsystems();\n"
     "int ZoVav_Version() { PlatformTicks(); return CoreSubsystems(); }\n"
     "void* ZvAlloc(unsigned long size) { return std::malloc(size); }\n")
# The core fills its list of subsystems by calling up to the root once.
file(WRITE "${tree}/library/core/subsystem.cpp"
     "void RegisterLibrarySubsystems();\nint g_subsystems = 0;\n"
     "int CoreSubsystems() { RegisterLibrarySubsystems(); return g_subsystems; }\n")
file(WRITE "${tree}/library/subsystems.cpp"
     "extern int g_subsystems;\nvoid RegisterLibrarySubsystems() { g_subsystems = 1; }\n")
file(WRITE "${tree}/library/graphics/flush.cpp"
     "#include <zovav.h>\nnamespace softrender { int SimdLevelAvailable(); }\n"
     "void GraphicsFlush() {}\nint ZoVav_Walk() { return softrender::SimdLevelAvailable(); }\n")
# A table of a template's instances, as the software renderer's.
file(WRITE "${tree}/library/softrender/walker.h"
     "#pragma once\nnamespace softrender {\n"
     "template <int A, int B> struct FlatWalker { static int Run() { return A + B + 1; } };\n}\n")
file(WRITE "${tree}/library/softrender/simd.cpp"
     "#include \"softrender/walker.h\"\nnamespace softrender {\n"
     "int (*const kFlat[])() = {&FlatWalker<0, 0>::Run};\nint SimdLevelAvailable() { return kFlat[0](); }\n}\n")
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
add_library(zovav_inner STATIC \${library_sources})
target_include_directories(zovav_inner PUBLIC library/include PRIVATE library)
target_link_libraries(zovav_inner PRIVATE SDL2 png16)
file(WRITE \${CMAKE_BINARY_DIR}/names.cpp
     \"#include <zovav.h>\\nvoid* names[] = {(void*)&ZoVav_Version, (void*)&ZoVav_Walk};\\n\")
add_library(names OBJECT \${CMAKE_BINARY_DIR}/names.cpp)
target_include_directories(names PRIVATE library/include)
file(WRITE \${CMAKE_BINARY_DIR}/flags.txt \"\")
set(public_object \${CMAKE_BINARY_DIR}/zovav_public.o)
add_custom_command(OUTPUT \${public_object}
  COMMAND \${CMAKE_COMMAND} -DCXX=\${CMAKE_CXX_COMPILER} -DFLAGS=\${CMAKE_BINARY_DIR}/flags.txt
          -DOBJCOPY=\${CMAKE_OBJCOPY} -DNM=\${CMAKE_NM} -DNAMES=$<TARGET_OBJECTS:names>
          -DINNER=$<TARGET_FILE:zovav_inner> -DOUT=\${public_object} -P ${PUBLIC_OBJECT}
  DEPENDS zovav_inner names $<TARGET_OBJECTS:names> VERBATIM)
add_library(zovav STATIC \${public_object})
set_target_properties(zovav PROPERTIES LINKER_LANGUAGE CXX)
target_link_libraries(zovav PRIVATE SDL2 png16)
file(GLOB_RECURSE game_sources CONFIGURE_DEPENDS game/frame/*.cpp)
list(REMOVE_ITEM game_sources \${CMAKE_SOURCE_DIR}/game/frame/main.cpp)
add_library(velmora_game STATIC \${game_sources})
target_include_directories(velmora_game PUBLIC game library/include)
add_executable(velmora game/frame/main.cpp)
target_link_libraries(velmora PRIVATE velmora_game zovav)
set(judged zovav_inner velmora_game velmora)
if(PLANTS STREQUAL \"objects\")
  set_source_files_properties(game/frame/game.cpp PROPERTIES COMPILE_OPTIONS \"-include;SDL2/SDL.h\")
  add_library(plant OBJECT plant/helper.cpp)
  target_link_libraries(velmora_game PRIVATE plant)
elseif(PLANTS STREQUAL \"links\")
  add_library(prebuilt STATIC IMPORTED)
  set_target_properties(prebuilt PROPERTIES IMPORTED_LOCATION \${PLANT_ARCHIVE})
  target_link_libraries(velmora PRIVATE prebuilt)
  target_link_options(velmora PRIVATE -Wl,--defsym=GameAlias=_Z11GameVersionv
                      \${CMAKE_SOURCE_DIR}/game/frame/libzv_link.so)
  foreach(program IN ITEMS alloc script own)
    add_executable(plant_\${program} game/programs/\${program}.cpp)
    target_link_libraries(plant_\${program} PRIVATE velmora_game zovav)
    list(APPEND judged plant_\${program})
  endforeach()
  target_link_options(plant_script PRIVATE \${CMAKE_SOURCE_DIR}/game/programs/libzv_link.so)
endif()
include(\"${STEPS}\")
zv_check_layers(JUDGED \${judged} REMADE zovav)
")

# The libraries' names as the build read them, which the step takes as they
# are while no library and not the table changed (reading them all again is
# most of a first configure's time).
foreach(file IN ITEMS "${LIBRARIES}" "${LIBRARIES}.files")
  if(EXISTS "${file}")
    file(COPY "${file}" DESTINATION "${build}")
  endif()
endforeach()

set(failures "")
# Builds the project (with `keep_going`, past a failure) and checks the
# build's outcome and lines of its output.
function(build_expecting what keep_going expect_ok)
  set(options "")
  if(keep_going)
    set(options -- -k 0)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" ${options}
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
# configure(<plants: "", objects or links> [<an archive to link>])
function(configure plants)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_MAKE_PROGRAM=${NINJA} -DPLANTS=${plants} -DPLANT_ARCHIVE=${ARGV1}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the project does not configure:\n${out}")
  endif()
endfunction()
# plant(<file of the tree> <what it holds>)
function(plant file code)
  file(WRITE "${tree}/${file}" "${code}")
  set_property(GLOBAL APPEND PROPERTY planted "${tree}/${file}")
endfunction()
function(unplant)
  get_property(planted GLOBAL PROPERTY planted)
  file(REMOVE ${planted})
  set_property(GLOBAL PROPERTY planted "")
endfunction()

configure("")
build_expecting("a clean tree" OFF ON "Linking CXX executable velmora")
build_expecting("a second build" OFF ON "no work to do")

file(CREATE_LINK ../../library/core/alloc.h "${tree}/game/frame/x.h" SYMBOLIC)
plant(game/frame/linked.cpp "#include \"frame/x.h\"\nvoid* GameBuffer() { return ZvAlloc(16); }\n")
build_expecting("a link to an inner header in game/" OFF OFF "game/frame/x.h: is a symbolic link")
file(REMOVE "${tree}/game/frame/x.h")
unplant()

# The objects the check refuses, each with the line it stops the build with.
set(game_rule "game/ objects take names only of game/, of the public headers and of the C and C\\+\\+ runtime")
set(beyond_posix "the C library's, beyond what C's, C\\+\\+'s and POSIX's headers declare")
plant(game/frame/sdl_ticks.cpp "extern \"C\" unsigned SDL_GetTicks();\nunsigned GameTicks() { return SDL_GetTicks(); }\n")
plant(library/core/png_version.cpp "extern \"C\" unsigned long png_access_version_number();
unsigned long CorePngVersion() { return png_access_version_number(); }\n")
plant(game/frame/loader.cpp
      "#include <dlfcn.h>\nvoid* GameFind(const char* name) { return dlsym(RTLD_DEFAULT, name); }\n")
# The loaded objects walked for their symbol tables, the ELF records declared by hand.
plant(game/frame/phdr.cpp [=[
#include <cstddef>
struct LoadedObject { unsigned long base; const char* name; const void* headers; unsigned short count; };
extern "C" int dl_iterate_phdr(int (*visit)(LoadedObject*, std::size_t, void*), void* data);
static int Count(LoadedObject*, std::size_t, void* data) { ++*static_cast<int*>(data); return 0; }
int GameObjects() { int n = 0; dl_iterate_phdr(Count, &n); return n; }
]=])
# Which the library's own calls of SDL's would reach.
plant(game/frame/register.cpp "extern \"C\" unsigned SDL_WasInit(unsigned flags) { return flags; }\n")
# A core/ header whose inline function calls up into graphics/, and into
# softrender/ through its namespace, included by graphics/ alone, whose row
# takes both names.
plant(library/graphics/draw.cpp "#include \"core/up.h\"\nvoid GraphicsDraw() { CoreFlush(); }\n")
plant(library/core/up.h "#pragma once\nvoid GraphicsFlush();\nnamespace softrender { int SimdLevelAvailable(); }
inline void CoreFlush() { GraphicsFlush(); softrender::SimdLevelAvailable(); }\n")
set(core_rule "core/ headers declare names only of core/, platform/ and of the C and C\\+\\+ runtime")
set(lines
  "game/frame/game.cpp: the compiler read /usr/include/SDL2/[A-Za-z_]+\\.h[^:]*: game/ files take from outside the tree only C\\+\\+, C and POSIX headers"
  "game/frame/sdl_ticks.cpp.o: takes SDL_GetTicks \\(SDL2's\\): ${game_rule}"
  "library/core/png_version.cpp.o: takes png_access_version_number \\(libpng's\\): core/ objects take names only of core/, platform/ and of the C and C\\+\\+ runtime"
  "game/frame/loader.cpp.o: takes dlsym \\(${beyond_posix}\\): ${game_rule}"
  "game/frame/phdr.cpp.o: takes dl_iterate_phdr \\(${beyond_posix}\\): ${game_rule}"
  "game/frame/register.cpp.o: defines SDL_WasInit \\(SDL2's\\): game/ objects define no name a library of the table defines"
  "library/core/up.h: declares GraphicsFlush \\(the library's graphics/\\): ${core_rule}"
  "library/core/up.h: declares softrender::SimdLevelAvailable \\(the library's softrender/\\): ${core_rule}"
  "CMakeFiles/plant.dir/plant/helper.cpp.o: compiled from [^\n]*/plant/helper.cpp, which no folder of library/ or game/ holds")
configure(objects)
build_expecting("the planted objects" ON OFF ${lines})
build_expecting("the planted objects, built again" ON OFF ${lines})
unplant()

# The links. An archive the build does not make, whose objects nobody can judge.
set(archive "${WORK}/prebuilt/libprebuilt.a")
file(MAKE_DIRECTORY "${WORK}/prebuilt")
find_program(AR ar REQUIRED)
execute_process(COMMAND "${CXX}" -c "${tree}/plant/helper.cpp" -o "${WORK}/prebuilt/helper.o" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${AR}" qc "${archive}" "${WORK}/prebuilt/helper.o" COMMAND_ERROR_IS_FATAL ANY)
plant(game/frame/libzv_link.so "GameAlias2 = _Z11GameVersionv;\n")
# The library's inner allocator, called by name and bound by a linker script.
plant(game/programs/alloc.cpp "void* ZvAlloc(unsigned long size);\nint main() { return ZvAlloc(16) ? 0 : 1; }\n")
plant(game/programs/libzv_link.so "ZvGameAlloc = _Z7ZvAllocm;\n")
plant(game/programs/script.cpp
      "extern \"C\" void* ZvGameAlloc(unsigned long size);\nint main() { return ZvGameAlloc(16) ? 0 : 1; }\n")
# The library's call up to the root, and its table's instance of a template.
plant(game/programs/own.cpp [=[
#include <zovav.h>
void RegisterLibrarySubsystems() {}
namespace softrender {
template <int A, int B> struct FlatWalker { static int Run() { return 99; } };
template struct FlatWalker<0, 0>;
}
int main() { RegisterLibrarySubsystems(); return ZoVav_Version() == 1 && ZoVav_Walk() == 1 ? 0 : 1; }
]=])
set(binding_rule "judged targets link with no option that binds names")
configure(links "${archive}")
build_expecting("the planted links" ON OFF
  "velmora: links ${archive}, which the build does not make, so its objects cannot be judged"
  "velmora: links with -Wl,--defsym=GameAlias=_Z11GameVersionv: ${binding_rule}"
  "velmora: links with ${tree}/game/frame/libzv_link.so, which the linker reads as a linker script: ${binding_rule}"
  "undefined reference to `ZvAlloc\\(unsigned long\\)'"
  "undefined symbol `_Z7ZvAllocm' referenced in expression")
execute_process(COMMAND "${build}/plant_own" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  string(APPEND failures "a game with the library's inner names as its own: the library took the game's (${result})\n")
endif()
unplant()

configure("")
build_expecting("the tree without its plants" OFF ON "Linking CXX executable velmora")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()

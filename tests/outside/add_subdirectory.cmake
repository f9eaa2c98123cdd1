# Another project takes the tree in with add_subdirectory, with Make (a
# newcomer's default, not the Ninja the tree's own build needs): it
# configures, with the library and without the game, its tools and the layer
# check. (Configured only: the library compiles in the tree's own build.)
#   cmake -DSOURCE=<source root> -DCXX=<compiler> -DWORK=<scratch folder> -P add_subdirectory.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}/tests/outside/program" -B "${WORK}" -G "Unix Makefiles"
                        -DCMAKE_CXX_COMPILER=${CXX} -DZOVAV_TREE=${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a project taking the tree in with add_subdirectory does not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}" --target help
                RESULT_VARIABLE result OUTPUT_VARIABLE targets ERROR_VARIABLE targets)
if(NOT result EQUAL 0 OR NOT targets MATCHES "\\.\\.\\. zovav\n")
  message(FATAL_ERROR "the project taking the tree in has no target zovav:\n${targets}")
endif()
foreach(left_out IN ITEMS velmora velmora_game velmora_headless zovav_layers painter)
  if(targets MATCHES "\\.\\.\\. ${left_out}\n")
    message(FATAL_ERROR "the project taking the tree in builds ${left_out}, which the library alone leaves out")
  endif()
endforeach()

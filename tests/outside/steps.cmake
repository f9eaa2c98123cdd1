# The steps of the outside tests: run(<what> <command>...) stops the test with
# the command's output when it fails and leaves that output in run_out;
# run_program(<what> <path>) runs a program headless in ${WORK}/run, its own
# start-up folder (the library writes Log.txt there), and stops the test with
# Log.txt when the program ends otherwise than with 0;
# no_build_paths(<file> <folder>...) stops the test when `strings` finds one of
# the folders in the file.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

function(run_program what path)
  file(MAKE_DIRECTORY "${WORK}/run")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "${path}"
                  WORKING_DIRECTORY "${WORK}/run" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    file(READ "${WORK}/run/Log.txt" log)
    message(FATAL_ERROR "the program ${what} ended with ${result} (the step that failed):\n"
                        "${out}\nLog.txt:\n${log}")
  endif()
endfunction()

function(no_build_paths file)
  run("reading the strings of ${file}" strings -a "${file}")
  foreach(folder IN LISTS ARGN)
    string(FIND "${run_out}" "${folder}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${run_out}" ${at} 200 seen)
      string(REGEX MATCH "[^\n]*" seen "${seen}")
      message(FATAL_ERROR "${file} holds the build machine's folder ${folder}, as in ${seen}")
    endif()
  endforeach()
endfunction()

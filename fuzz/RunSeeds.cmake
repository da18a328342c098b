# cmake -DFUZZER=<target> -DSEEDS=<folders> -DWORK_DIR=<folder> -P RunSeeds.cmake
#
# Runs the fuzz target once over every file below the seed folders (libFuzzer
# runs each file given by name once and writes nothing back into the folders).
set(files)
foreach(dir IN LISTS SEEDS)
    file(GLOB_RECURSE found LIST_DIRECTORIES false "${dir}/*")
    list(APPEND files ${found})
endforeach()
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "no seed files in ${SEEDS}")
endif()
message(STATUS "${FUZZER}: ${count} seed files")
execute_process(COMMAND "${FUZZER}" -artifact_prefix=${WORK_DIR}/ ${files}
                WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed on its seeds: ${result}")
endif()
